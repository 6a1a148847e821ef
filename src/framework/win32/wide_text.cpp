#include "framework/win32/wide_text.hpp"

#include <windows.h>

namespace korvane::framework::win32 {

// Without MB_ERR_INVALID_CHARS and WC_ERR_INVALID_CHARS the system replaces what it cannot
// convert with U+FFFD, as the rest of the program does. The first call measures.
std::wstring to_wide(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    std::wstring out(
        static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0)),
        L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), static_cast<int>(out.size()));
    return out;
}

namespace {

std::optional<std::string> narrow(std::wstring_view text, DWORD flags) {
    if (text.empty()) {
        return std::string();
    }
    const int size = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, flags, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length == 0) {
        return std::nullopt;
    }
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, flags, text.data(), size, out.data(), length, nullptr, nullptr);
    return out;
}

}  // namespace

std::string to_utf8(std::wstring_view text) {
    return narrow(text, 0).value_or(std::string());
}

std::optional<std::string> to_utf8_strict(std::wstring_view text) {
    return narrow(text, WC_ERR_INVALID_CHARS);
}

}  // namespace korvane::framework::win32
