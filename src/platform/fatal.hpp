#pragma once
// The one way out for a broken invariant: write the reason and end the process at once.

#include <string_view>

namespace korvane {

[[noreturn]] void fatal(std::string_view reason);

}  // namespace korvane
