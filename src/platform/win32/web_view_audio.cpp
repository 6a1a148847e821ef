// The web views' sound on Windows: no name travels with the web views' processes. Core Audio
// keeps a name per audio session, which the program sets afterwards, once a session plays
// (AudioSessions, the shell's naming of the sessions); a process's environment names nothing
// there, so setting variables would only hand them to every program started after.

#include "platform/web_view_audio.hpp"

namespace korvane {

void export_audio_stream_properties(std::string_view /*product_name*/) {}

std::vector<std::string> web_view_env_names() {
    return {};
}

}  // namespace korvane
