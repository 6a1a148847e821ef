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
#include <memory>
#include <string>
#include <string_view>

#include "platform/audio_sessions.hpp"

namespace korvane {

class PulseConnection;

class PulseAudioSessions final : public AudioSessions {
  public:
    // The program's name as the sound server lists its connections.
    explicit PulseAudioSessions(std::string client_name);
    PulseAudioSessions(const PulseAudioSessions&) = delete;
    PulseAudioSessions& operator=(const PulseAudioSessions&) = delete;
    ~PulseAudioSessions() override;

    // Asks the server afresh on every call: its default output device, that device's streams.
    // The connection is kept while the server answers (connecting costs more than the three
    // questions); a call after a failure, or after the server went away, connects anew, so
    // that a sound server that starts later is found. A call that gets no answer within a few
    // seconds fails.
    Result<std::vector<AudioSession>> list() override;
    // The stream's application name ("application.name") as the last list() saw it.
    Result<std::string> display_name(const AudioSession& session) override;
    Result<void> set_display_name(const AudioSession& session, std::string_view name) override;
    Result<void> set_icon_path(const AudioSession& session,
                               const std::filesystem::path& icon) override;

  private:
    std::string client_name_;
    std::unique_ptr<PulseConnection> connection_;  // none until connected, and after a failure
    std::map<std::string, std::string> names_;
};

}  // namespace korvane
