#pragma once
// The threads of this process that run under a name the program gave them
// (name_current_thread), read back from the system as another tool would see them.

#include <cstddef>
#include <string_view>

namespace korvane::testing {

// How many threads of this process run now under `name`. Linux keeps the first 15 bytes of a
// thread's name, and so does the comparison there.
std::size_t threads_named(std::string_view name);

}  // namespace korvane::testing
