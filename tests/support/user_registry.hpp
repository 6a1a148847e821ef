#pragma once
// Values of the current user's registry, read by the Windows tests with the registry's own
// call, past the code under test.

#include <windows.h>

#include <optional>
#include <string>

namespace korvane::testing {

// A text value of a key of HKEY_CURRENT_USER; nullptr names the key's default value.
inline std::optional<std::wstring> registry_text(const std::wstring& key, const wchar_t* name) {
    wchar_t buffer[1024];
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(buffer);
}

inline std::optional<DWORD> registry_number(const std::wstring& key, const wchar_t* name) {
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value,
                     &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

}  // namespace korvane::testing
