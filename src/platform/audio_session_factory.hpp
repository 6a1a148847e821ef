#pragma once
// The system's audio sessions, for the naming of the web views' sound: Core Audio on Windows,
// the sound server on Linux.

#include <memory>
#include <string_view>

#include "platform/audio_sessions.hpp"

namespace korvane {

// The sessions of the default playback device, made by the thread that uses them and to be used
// on that thread only: on Windows the thread joins COM's multithreaded apartment for the rest of
// its life, and the sessions' COM objects never leave it. `product_name` is the name the program
// goes by with the sound system (Linux: the sound server lists its connections by it).
std::unique_ptr<AudioSessions> make_audio_sessions(std::string_view product_name);

}  // namespace korvane
