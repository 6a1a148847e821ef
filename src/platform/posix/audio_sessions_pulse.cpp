#include "platform/posix/audio_sessions_pulse.hpp"

#include <fmt/format.h>
#include <pulse/pulseaudio.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/posix/web_view_env.hpp"
#include "platform/web_view_audio.hpp"

namespace korvane {
namespace {

// A server that has not answered by then is taken as missing, so the round is not held up.
constexpr auto ANSWER_TIMEOUT = std::chrono::seconds(3);
constexpr std::string_view REFUSED =
    "der Sound-Server aendert nur die Streams des eigenen Prozesses";

// One connection to the sound server, driven on the calling thread.
class Connection {
  public:
    explicit Connection(const std::string& client_name)
        : loop_(pa_mainloop_new(), &pa_mainloop_free),
          context_(pa_context_new(pa_mainloop_get_api(loop_.get()), client_name.c_str()),
                   &pa_context_unref) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { pa_context_disconnect(context_.get()); }

    Result<void> connect() {
        if (pa_context_connect(context_.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            return error("Sound-Server nicht erreichbar");
        }
        const bool settled = run_until([&] {
            const auto state = pa_context_get_state(context_.get());
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        });
        if (!settled || pa_context_get_state(context_.get()) != PA_CONTEXT_READY) {
            return error("Sound-Server nicht erreichbar");
        }
        return {};
    }

    // Drives the loop until the operation is done, and gives it up.
    Result<void> wait(pa_operation* operation, std::string_view what) {
        if (operation == nullptr) {
            return error(what);
        }
        const bool done =
            run_until([&] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
        pa_operation_unref(operation);
        return done ? Result<void>{} : error(what);
    }

    pa_context* context() const { return context_.get(); }

  private:
    template <class Done>
    bool run_until(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + ANSWER_TIMEOUT;
        while (!done()) {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 ||
                pa_mainloop_prepare(loop_.get(), static_cast<int>(left.count())) < 0 ||
                pa_mainloop_poll(loop_.get()) < 0 || pa_mainloop_dispatch(loop_.get()) < 0) {
                return false;
            }
        }
        return true;
    }

    std::unexpected<std::string> error(std::string_view what) const {
        const int code = pa_context_errno(context_.get());
        return fail(code == PA_OK ? std::string(what)
                                  : fmt::format("{}: {}", what, pa_strerror(code)));
    }

    std::unique_ptr<pa_mainloop, decltype(&pa_mainloop_free)> loop_;
    std::unique_ptr<pa_context, decltype(&pa_context_unref)> context_;
};

struct Listing {
    std::string default_sink;
    std::uint32_t sink_index = PA_INVALID_INDEX;
    std::vector<AudioSession> sessions;
    std::map<std::string, std::string> names;
};

std::optional<std::uint32_t> process_id(const pa_proplist* properties) {
    const char* text = pa_proplist_gets(properties, PA_PROP_APPLICATION_PROCESS_ID);
    if (text == nullptr) {
        return std::nullopt;
    }
    const std::string_view digits = text;
    std::uint32_t pid = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return pid;
}

}  // namespace

Result<std::vector<AudioSession>> PulseAudioSessions::list() {
    Connection connection(client_name_);
    if (auto connected = connection.connect(); !connected) {
        return std::unexpected(std::move(connected.error()));
    }
    Listing listing;
    auto got = connection.wait(pa_context_get_server_info(
                                   connection.context(),
                                   [](pa_context*, const pa_server_info* info, void* user) {
                                       if (info != nullptr && info->default_sink_name != nullptr) {
                                           static_cast<Listing*>(user)->default_sink =
                                               info->default_sink_name;
                                       }
                                   },
                                   &listing),
                               "Sound-Server antwortet nicht");
    if (!got) {
        return std::unexpected(std::move(got.error()));
    }
    if (listing.default_sink.empty()) {
        return fail("kein Standard-Wiedergabegeraet");
    }
    got = connection.wait(pa_context_get_sink_info_by_name(
                              connection.context(), listing.default_sink.c_str(),
                              [](pa_context*, const pa_sink_info* info, int end, void* user) {
                                  if (end == 0 && info != nullptr) {
                                      static_cast<Listing*>(user)->sink_index = info->index;
                                  }
                              },
                              &listing),
                          "Standard-Wiedergabegeraet nicht lesbar");
    if (!got) {
        return std::unexpected(std::move(got.error()));
    }
    if (listing.sink_index == PA_INVALID_INDEX) {
        return fail(fmt::format("Wiedergabegeraet {} nicht gefunden", listing.default_sink));
    }
    got = connection.wait(
        pa_context_get_sink_input_info_list(
            connection.context(),
            [](pa_context*, const pa_sink_input_info* info, int end, void* user) {
                auto& listing = *static_cast<Listing*>(user);
                if (end != 0 || info == nullptr || info->sink != listing.sink_index) {
                    return;
                }
                AudioSession session{std::to_string(info->index), process_id(info->proplist)};
                if (const char* name = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_NAME)) {
                    listing.names.emplace(session.id, name);
                }
                listing.sessions.push_back(std::move(session));
            },
            &listing),
        "Wiedergabe-Streams nicht lesbar");
    if (!got) {
        return std::unexpected(std::move(got.error()));
    }
    names_ = std::move(listing.names);
    return std::move(listing.sessions);
}

Result<std::string> PulseAudioSessions::display_name(const AudioSession& session) {
    const auto name = names_.find(session.id);
    if (name == names_.end()) {
        return fail("der Stream hat keinen Namen");
    }
    return name->second;
}

Result<void> PulseAudioSessions::set_display_name(const AudioSession&, std::string_view) {
    return fail(std::string(REFUSED));
}

Result<void> PulseAudioSessions::set_icon_path(const AudioSession&, const std::filesystem::path&) {
    return fail(std::string(REFUSED));
}

// PULSE_PROP_OVERRIDE_application.name and PULSE_PROP_application.icon_name, as variables of the
// web views' processes alone (set_web_view_env_var).
void export_audio_stream_properties(std::string_view product_name) {
    set_web_view_env_var("PULSE_PROP_OVERRIDE_application.name", product_name);
    set_web_view_env_var("PULSE_PROP_application.icon_name", product_name);
}

}  // namespace korvane
