#include "platform/win32/audio_session_control.hpp"

#include <memory>

#include "platform/paths.hpp"
#include "platform/wide.hpp"
#include "platform/win32/com_error.hpp"

namespace korvane {
namespace {

Result<void> outcome(HRESULT result) {
    if (FAILED(result)) {
        return fail(com_error_text(result));
    }
    return {};
}

}  // namespace

std::optional<std::uint32_t> session_process_id(IAudioSessionControl2& control) {
    DWORD process_id = 0;
    if (FAILED(control.GetProcessId(&process_id))) {
        return std::nullopt;
    }
    return process_id;
}

Result<std::string> session_display_name(IAudioSessionControl& control) {
    wchar_t* name = nullptr;
    const HRESULT result = control.GetDisplayName(&name);
    // The text is the caller's to free, whatever the call reports.
    const std::unique_ptr<wchar_t, decltype(&CoTaskMemFree)> owned(name, &CoTaskMemFree);
    if (auto read = outcome(result); !read) {
        return std::unexpected(std::move(read.error()));
    }
    if (name == nullptr) {
        return fail("die Audio-Sitzung hat keinen Namen");
    }
    const std::wstring_view text(name);
    if (!is_valid_utf16(text)) {
        return fail("der Name der Audio-Sitzung ist kein Unicode-Text");
    }
    return narrow(text);
}

Result<void> set_session_display_name(IAudioSessionControl& control, std::string_view name) {
    return outcome(control.SetDisplayName(widen(name).c_str(), nullptr));
}

Result<void> set_session_icon_path(IAudioSessionControl& control,
                                   const std::filesystem::path& icon) {
    return outcome(control.SetIconPath(widen(path_text(icon)).c_str(), nullptr));
}

}  // namespace korvane
