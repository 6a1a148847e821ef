#pragma once
// The sound system's sessions on this system, for the naming of the web views' sound.

#include <memory>
#include <string_view>

#include "platform/audio_sessions.hpp"

namespace korvane {

// The sessions of the default playback device. `product_name` is the program's name where the
// sound system wants one of its clients (Linux: the sound server lists its connections).
std::unique_ptr<AudioSessions> make_audio_sessions(std::string_view product_name);

}  // namespace korvane
