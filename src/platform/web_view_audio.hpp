#pragma once
// The name the web views' sound carries where a process takes it with it at its start: on
// Linux the sound server's stream properties in the web views' environment (see
// platform/posix/audio_sessions_pulse.hpp). Windows names the sessions afterwards instead,
// through AudioSessions, and needs nothing at the start.

#include <string_view>

namespace korvane {

// Makes the processes of the web views started from then on play under `product_name`, and no
// other program this process starts. Call before other threads run.
void export_audio_stream_properties(std::string_view product_name);

}  // namespace korvane
