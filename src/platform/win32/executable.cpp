#include "platform/executable.hpp"

#include <windows.h>

#include "platform/sys_error.hpp"

namespace korvane {

Result<std::filesystem::path> current_executable() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return fail(SysError::last().text());
        }
        if (length < path.size()) {
            path.resize(length);
            return std::filesystem::path(path);
        }
        path.resize(path.size() * 2);  // cut off: try with more room
    }
}

}  // namespace korvane
