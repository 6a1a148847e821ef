#pragma once
// The texts the runtime and the backend hand each other in memory of CoTaskMemAlloc, and the
// texts of the runtime's failed calls.

#include <fmt/format.h>
#include <objbase.h>

#include <cstring>
#include <string>

#include "platform/sys_error.hpp"
#include "platform/wide.hpp"

namespace korvane::framework::win32 {

// Takes a text the runtime gave (and frees it); empty for none.
inline std::string take_text(LPWSTR text) {
    if (text == nullptr) {
        return {};
    }
    std::string taken = narrow(text);
    CoTaskMemFree(text);
    return taken;
}

// A copy in memory of CoTaskMemAlloc, for the runtime to free.
inline HRESULT give_text(const std::wstring& text, LPWSTR* out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (*out == nullptr) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(*out, text.c_str(), bytes);
    return S_OK;
}

// A failed call's result in the system's words and its number: "Element not found.
// (0x80070490)".
inline std::string hresult_text(HRESULT result) {
    return fmt::format("{} (0x{:08X})", SysError::of(static_cast<int>(result)).message,
                       static_cast<unsigned long>(result));
}

}  // namespace korvane::framework::win32
