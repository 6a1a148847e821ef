#include "platform/env.hpp"

#include <windows.h>

#include "platform/wide.hpp"

namespace korvane {

std::expected<std::string, EnvError> env_var(std::string_view name) {
    const std::wstring key = widen(name);
    std::wstring value(256, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length =
            GetEnvironmentVariableW(key.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
            return std::unexpected(EnvError::not_present);
        }
        if (length < value.size()) {
            value.resize(length);
            break;
        }
        value.resize(length);  // the size it needs, with its terminating zero
    }
    if (!is_valid_utf16(value)) {
        return std::unexpected(EnvError::not_unicode);
    }
    return narrow(value);
}

}  // namespace korvane
