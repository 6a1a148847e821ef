#include "platform/os_name.hpp"

namespace korvane {

std::string_view os_name() {
    return "windows";
}

}  // namespace korvane
