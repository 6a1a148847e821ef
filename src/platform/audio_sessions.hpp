#pragma once
// The audio sessions of the default playback device, as the sound system lists them: the port
// that the naming of the web views' sessions works through.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace korvane {

struct AudioSession {
    // The sound system's name for the session, for the calls below.
    std::string id;
    // The playing process; nothing when it cannot be had (the session is then left alone).
    std::optional<std::uint32_t> process_id;
};

class AudioSessions {
  public:
    virtual ~AudioSessions() = default;
    // Every session of the default playback device; an error when the device or its sessions
    // cannot be had (no sound server, no output device).
    virtual Result<std::vector<AudioSession>> list() = 0;
    // The session's display name as UTF-8 text; an error when it cannot be read or is no text.
    virtual Result<std::string> display_name(const AudioSession& session) = 0;
    virtual Result<void> set_display_name(const AudioSession& session, std::string_view name) = 0;
    virtual Result<void> set_icon_path(const AudioSession& session,
                                       const std::filesystem::path& icon) = 0;
};

}  // namespace korvane
