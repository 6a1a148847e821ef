#pragma once
// The audio sessions on Linux: the playback streams of the sound server (PulseAudio, or
// PipeWire's PulseAudio service) on its default output device, through libpulse.
//
// The server lets a client change the properties of its own streams only, so naming another
// process's stream is refused with an error text. The program's web processes name their
// streams themselves instead: libpulse takes PULSE_PROP_* variables of the environment as
// properties of every stream a process plays, and export_audio_stream_properties
// (platform/web_view_audio.hpp) puts the program's name and icon there for the web views'
// processes only: every other program the
// program starts (a default browser, a log viewer, curl, wsl.exe) plays under its own name.
// The name goes in as PULSE_PROP_OVERRIDE_application.name: GStreamer, which plays the web
// views' sound, names its client after the playing program, and only the override wins over a
// name the client sets.

#include <map>
#include <string>
#include <string_view>

#include "platform/audio_sessions.hpp"

namespace korvane {

class PulseAudioSessions final : public AudioSessions {
  public:
    // The program's name as the sound server lists its connections.
    explicit PulseAudioSessions(std::string client_name) : client_name_(std::move(client_name)) {}

    // Connects anew on every call, so that a sound server that starts later is found; a call
    // that gets no answer within a few seconds fails.
    Result<std::vector<AudioSession>> list() override;
    // The stream's application name ("application.name") as the last list() saw it.
    Result<std::string> display_name(const AudioSession& session) override;
    Result<void> set_display_name(const AudioSession& session, std::string_view name) override;
    Result<void> set_icon_path(const AudioSession& session,
                               const std::filesystem::path& icon) override;

  private:
    std::string client_name_;
    std::map<std::string, std::string> names_;
};

}  // namespace korvane
