#include "platform/sys_error.hpp"

#include <windows.h>

#include <utility>

#include "platform/wide.hpp"

namespace korvane {

SysError SysError::last() {
    return of(static_cast<int>(GetLastError()));
}

SysError SysError::of(int code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring message = length > 0 ? std::wstring(buffer, length) : std::wstring();
    LocalFree(buffer);
    // The system's texts end in a line break.
    while (!message.empty() &&
           (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
        message.pop_back();
    }
    if (message.empty()) {
        return SysError{code, "unbekannter Systemfehler"};
    }
    return SysError{code, narrow(message)};
}

// The standard library files the Windows API's errors under the system category; what it
// files under the generic one is a C library error number, which keeps its own text.
SysError SysError::from(const std::error_code& error) {
    if (error.category() == std::system_category()) {
        return of(error.value());
    }
    return SysError{error.value(), error.message()};
}

SysError SysError::invalid_argument(std::string message) {
    return SysError{ERROR_INVALID_PARAMETER, std::move(message)};
}

}  // namespace korvane
