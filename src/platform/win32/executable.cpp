#include "platform/executable.hpp"

// The other Windows headers need the types of windows.h before them.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <span>

#include "platform/sys_error.hpp"
#include "platform/wide.hpp"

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

Result<std::vector<std::string>> current_arguments() {
    int count = 0;
    wchar_t** split = CommandLineToArgvW(GetCommandLineW(), &count);
    if (split == nullptr) {
        return fail(SysError::last().text());
    }
    std::vector<std::string> arguments;
    for (const wchar_t* argument : std::span(split, static_cast<std::size_t>(count))) {
        arguments.push_back(narrow(argument));
    }
    LocalFree(split);
    return arguments;
}

}  // namespace korvane
