#include "platform/sys_error.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

namespace korvane {

SysError SysError::last() {
    return SysError{errno};
}

std::string SysError::text() const {
    char buffer[256];
    // GNU strerror_r returns the message, which may or may not live in the buffer.
    const char* message = ::strerror_r(code, buffer, sizeof buffer);
    return fmt::format("{} (os error {})", message, code);
}

}  // namespace korvane
