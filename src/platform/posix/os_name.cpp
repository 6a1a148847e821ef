#include "platform/os_name.hpp"

namespace korvane {

std::string_view os_name() {
#if defined(__linux__)
    return "linux";
#else
#error "no name for this operating system"
#endif
}

}  // namespace korvane
