#include "platform/win32/registry.hpp"

#include <fmt/format.h>
#include <windows.h>

#include "platform/sys_error.hpp"
#include "platform/wide.hpp"

namespace korvane {
namespace {

std::unexpected<std::string> failed(std::wstring_view key, LSTATUS status) {
    return fail(fmt::format("HKCU\\{}: {}", narrow(key), SysError::of(status).text()));
}

}  // namespace

Result<void> set_user_registry_text(std::wstring_view key, std::wstring_view name,
                                    std::wstring_view value) {
    const std::wstring key_text(key);
    const std::wstring name_text(name);
    const std::wstring value_text(value);
    const LSTATUS status = RegSetKeyValueW(
        HKEY_CURRENT_USER, key_text.c_str(), name_text.c_str(), REG_SZ, value_text.c_str(),
        static_cast<DWORD>((value_text.size() + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS) {
        return failed(key, status);
    }
    return {};
}

Result<std::optional<std::wstring>> user_registry_text(std::wstring_view key,
                                                       std::wstring_view name) {
    const std::wstring key_text(key);
    const std::wstring name_text(name);
    const auto read = [&](wchar_t* into, DWORD& bytes) {
        return RegGetValueW(HKEY_CURRENT_USER, key_text.c_str(), name_text.c_str(), RRF_RT_REG_SZ,
                            nullptr, into, &bytes);
    };
    DWORD bytes = 0;
    LSTATUS status = read(nullptr, bytes);  // the size it needs
    for (;;) {
        if (status == ERROR_FILE_NOT_FOUND) {
            return std::nullopt;
        }
        if (status != ERROR_SUCCESS) {
            return failed(key, status);
        }
        std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
        bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
        status = read(value.data(), bytes);
        if (status == ERROR_MORE_DATA) {
            status = ERROR_SUCCESS;  // it grew meanwhile: `bytes` is its new size
            continue;
        }
        if (status == ERROR_SUCCESS) {
            value.resize(bytes / sizeof(wchar_t));
            while (!value.empty() && value.back() == L'\0') {
                value.pop_back();
            }
            return value;
        }
    }
}

Result<void> delete_user_registry_value(std::wstring_view key, std::wstring_view name) {
    const std::wstring key_text(key);
    const std::wstring name_text(name);
    const LSTATUS status =
        RegDeleteKeyValueW(HKEY_CURRENT_USER, key_text.c_str(), name_text.c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        return failed(key, status);
    }
    return {};
}

}  // namespace korvane
