#pragma once
// An operating-system error: its number and the system's text for it.

#include <fmt/format.h>

#include <expected>
#include <string>
#include <system_error>

#include "platform/result.hpp"

namespace korvane {

struct SysError {
    // The system's own number for the error, as the system reports it.
    int code = 0;
    // The system's text for it, in the system's words.
    std::string message;

    // The error of the last failed system call on this thread.
    static SysError last();
    // The system's error of that number, with the system's text.
    static SysError of(int code);
    // An error the program finds itself before asking the system: the system's number for an
    // invalid argument, with the program's own text.
    static SysError invalid_argument(std::string message);
    // An error the standard library reports (file system, threads), as the system's error.
    static SysError from(const std::error_code& error);

    // "{message} (os error {code})"
    std::string text() const { return fmt::format("{} (os error {})", message, code); }
};

template <class T>
using SysResult = Expected<T, SysError>;

inline std::unexpected<SysError> sys_fail(int code) {
    return std::unexpected(SysError::of(code));
}

}  // namespace korvane
