#pragma once
// Names the audio sessions that the program's web views play, so that the sound system's mixer
// shows them under the program's name and icon rather than under a helper process's.
//
// Every AUDIO_SESSION_PERIOD_SECS the sessions of the default playback device are looked at;
// each one whose process descends from the program (at most AUDIO_ANCESTRY_MAX_STEPS parent
// links up) and is not named PRODUCT_NAME yet gets that name and the program's icon. The log
// gets a line when more sessions than ever before were found, and a line for the first failed
// round of the run only.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string_view>

#include "platform/audio_process_table.hpp"
#include "platform/audio_sessions.hpp"

namespace korvane {

inline constexpr int AUDIO_SESSION_PERIOD_SECS = 2;
inline constexpr int AUDIO_ANCESTRY_MAX_STEPS = 16;

class AudioSessionNamer {
  public:
    AudioSessionNamer(ProcessTable& processes, AudioSessions& sessions, std::uint32_t own_pid,
                      std::optional<std::filesystem::path> icon)
        : processes_(processes), sessions_(sessions), own_pid_(own_pid), icon_(std::move(icon)) {}

    // One look at the sessions; what it reports goes to log_line.
    void round();

  private:
    ProcessTable& processes_;
    AudioSessions& sessions_;
    std::uint32_t own_pid_;
    std::optional<std::filesystem::path> icon_;
    unsigned highest_count_logged_ = 0;
    bool failure_reported_ = false;
};

inline constexpr std::string_view AUDIO_SESSION_THREAD_NAME = "audio-session-name";

// The body of the thread AUDIO_SESSION_THREAD_NAME over the system's process table and sound
// server: a round at once, then one every AUDIO_SESSION_PERIOD_SECS on the clock, until
// `ending` is requested.
void audio_session_name_loop(const std::stop_token& ending);

}  // namespace korvane
