#pragma once
// The operating system the program is built for.

#include <string_view>

namespace korvane {

// Its name as the update endpoint and the update manifest's platform keys write it: "linux",
// "windows".
std::string_view os_name();

}  // namespace korvane
