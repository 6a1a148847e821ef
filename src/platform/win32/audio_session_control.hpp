#pragma once
// What the naming asks of one Core Audio session, through its control interfaces: the playing
// process, and the display name and icon the mixer shows for the session.

// The other Windows headers need the types of windows.h before them.
// clang-format off
#include <windows.h>
#include <audiopolicy.h>
// clang-format on

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace korvane {

// Nothing when the session cannot say.
std::optional<std::uint32_t> session_process_id(IAudioSessionControl2& control);
// The display name as UTF-8 text; an error when it cannot be read, is absent or is no valid
// UTF-16.
Result<std::string> session_display_name(IAudioSessionControl& control);
// Both without an event context: the program registers for no session events.
Result<void> set_session_display_name(IAudioSessionControl& control, std::string_view name);
// The path goes in as its text, every unpaired surrogate becoming U+FFFD.
Result<void> set_session_icon_path(IAudioSessionControl& control,
                                   const std::filesystem::path& icon);

}  // namespace korvane
