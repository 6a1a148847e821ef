#include "framework/win32/shell_open.hpp"

// The other Windows headers need the types of windows.h before them.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <fmt/format.h>

#include "platform/sys_error.hpp"
#include "platform/wide.hpp"

namespace korvane::framework::win32 {

namespace {

Result<void> open_with_shell(const std::wstring& file, std::string_view shown) {
    SHELLEXECUTEINFOW open{};
    open.cbSize = sizeof(open);
    // NOASYNC: the call may come from a thread that ends soon after, and returns only once the
    // handler has been started. NO_UI: a failure is the program's to report, not a dialog of
    // the shell's.
    open.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    open.lpFile = file.c_str();
    open.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&open)) {
        return fail(fmt::format("{} nicht geoeffnet: {}", shown, SysError::last().text()));
    }
    return {};
}

}  // namespace

Result<void> shell_open(const std::string& target) {
    return open_with_shell(widen(target), target);
}

Result<void> shell_open_file(const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(file, error);
    if (error) {
        absolute = file;
    }
    return open_with_shell(absolute.native(), narrow(absolute.native()));
}

}  // namespace korvane::framework::win32
