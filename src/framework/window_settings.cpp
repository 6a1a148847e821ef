#include "framework/window_settings.hpp"

#include "framework/page_origin.hpp"

namespace korvane::framework {

std::string WindowUrl::address() const {
    if (external_address) {
        return std::string(external_address->href());
    }
    std::string out(LOCAL_ORIGIN);
    if (!local_path.starts_with('/')) {
        out += '/';
    }
    out += local_path;
    return out;
}

}  // namespace korvane::framework
