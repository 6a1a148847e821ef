#pragma once
// The system's audio sessions: Core Audio on Windows, the sound server on Linux.

#include <memory>
#include <string_view>

#include "platform/audio_sessions.hpp"

namespace korvane {

// Sessions of the thread that makes them, to be used on that thread only: on Windows the thread
// joins COM's multithreaded apartment for the rest of its life, and the sessions' COM objects
// never leave it. `product_name` is the name the program goes by with the sound system.
std::unique_ptr<AudioSessions> make_audio_sessions(std::string_view product_name);

}  // namespace korvane
