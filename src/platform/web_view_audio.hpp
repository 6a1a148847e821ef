#pragma once
// The name the web views' sound carries where a process takes it with it at its start: on
// Linux the sound server's stream properties in the web views' environment (see
// platform/posix/audio_sessions_pulse.hpp). Windows names the sessions afterwards instead,
// through AudioSessions, and needs nothing at the start.

#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// Makes the processes of the web views started from then on play under `product_name`, and no
// other program this process starts. Call before other threads run.
void export_audio_stream_properties(std::string_view product_name);

// The names of the variables that stand in this process's environment for the web views alone
// (set by export_audio_stream_properties): a desktop backend that has the toolkit start another
// program (the default handler of an address) takes them out of that program's environment.
std::vector<std::string> web_view_env_names();

}  // namespace korvane
