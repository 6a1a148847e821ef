#include "platform/audio_session_factory.hpp"

#include <string>

#include "platform/posix/audio_sessions_pulse.hpp"

namespace korvane {

std::unique_ptr<AudioSessions> make_audio_sessions(std::string_view product_name) {
    return std::make_unique<PulseAudioSessions>(std::string(product_name));
}

}  // namespace korvane
