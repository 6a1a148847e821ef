#include "framework/win32/shell_open.hpp"

// The other Windows headers need the types of windows.h before them.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <fmt/format.h>

#include "framework/win32/wide_text.hpp"
#include "platform/sys_error.hpp"

namespace korvane::framework::win32 {

Result<void> shell_open(const std::string& target) {
    const std::wstring file = to_wide(target);
    SHELLEXECUTEINFOW open{};
    open.cbSize = sizeof(open);
    // NOASYNC: the call may come from a thread that ends soon after, and returns only once the
    // handler has been started. NO_UI: a failure is the program's to report, not a dialog of
    // the shell's.
    open.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    open.lpFile = file.c_str();
    open.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&open)) {
        return fail(fmt::format("{} nicht geoeffnet: {}", target, SysError::last().text()));
    }
    return {};
}

}  // namespace korvane::framework::win32
