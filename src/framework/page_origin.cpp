#include "framework/page_origin.hpp"

namespace korvane::framework {

PageOrigin PageOrigin::of(std::string_view page_address) {
    PageOrigin origin;
    if (auto parsed = url::parse(page_address)) {
        origin.local = parsed->scheme() == LOCAL_SCHEME && parsed->hostname() == LOCAL_HOST &&
                       parsed->port().empty();
        origin.url = std::move(*parsed);
    }
    return origin;
}

}  // namespace korvane::framework
