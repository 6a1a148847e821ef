#include "platform/sys_error.hpp"

#include <cerrno>
#include <cstring>
#include <utility>

namespace korvane {

SysError SysError::last() {
    return of(errno);
}

SysError SysError::of(int code) {
    char buffer[256];
    // GNU strerror_r returns the message, which may or may not live in the buffer.
    const char* message = ::strerror_r(code, buffer, sizeof buffer);
    return SysError{code, message};
}

// The standard library reports the file system's and the threads' errors as errno values,
// whether it files them under the generic or the system category.
SysError SysError::from(const std::error_code& error) {
    return of(error.value());
}

SysError SysError::invalid_argument(std::string message) {
    return SysError{EINVAL, std::move(message)};
}

}  // namespace korvane
