#pragma once
// An operating-system error code and its text for people.

#include <expected>
#include <string>

namespace korvane {

struct SysError {
    int code = 0;

    // The error of the last failed system call on this thread.
    static SysError last();

    // "{message} (os error {code})"
    std::string text() const;
};

template <class T>
using SysResult = std::expected<T, SysError>;

inline std::unexpected<SysError> sys_fail(int code) {
    return std::unexpected(SysError{code});
}

}  // namespace korvane
