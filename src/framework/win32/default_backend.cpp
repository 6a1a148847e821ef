// The desktop program's backend on Windows.

#include "framework/app_builder.hpp"
#include "framework/win32/win32_backend.hpp"

namespace korvane::framework {

std::unique_ptr<Backend> make_default_backend() {
    return std::make_unique<win32::Win32Backend>();
}

}  // namespace korvane::framework
