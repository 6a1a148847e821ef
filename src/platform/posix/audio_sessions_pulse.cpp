#include "platform/posix/audio_sessions_pulse.hpp"

#include <fmt/format.h>
#include <pulse/pulseaudio.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/web_view_env.hpp"
#include "platform/web_view_audio.hpp"

namespace korvane {
namespace {

// A server that has not answered by then is taken as missing, so the round is not held up.
constexpr auto ANSWER_TIMEOUT = std::chrono::seconds(3);
constexpr std::string_view REFUSED =
    "der Sound-Server aendert nur die Streams des eigenen Prozesses";

}  // namespace

// One connection to the sound server, driven on the calling thread.
class PulseConnection {
  public:
    explicit PulseConnection(const std::string& client_name)
        : loop_(pa_mainloop_new(), &pa_mainloop_free),
          context_(pa_context_new(pa_mainloop_get_api(loop_.get()), client_name.c_str()),
                   &pa_context_unref) {}
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;
    ~PulseConnection() { pa_context_disconnect(context_.get()); }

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

    // Whether the connection still stands, after what the server sent since the last call (a
    // server that ended has closed it).
    bool ready() {
        (void)pa_mainloop_iterate(loop_.get(), 0, nullptr);
        return pa_context_get_state(context_.get()) == PA_CONTEXT_READY;
    }

    // Drives the loop until the operation is done, and gives it up.
    Result<void> wait(pa_operation* operation, std::string_view what) {
        if (operation == nullptr) {
            return error(what);
        }
        const bool ended =
            run_until([&] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
        const bool done = ended && pa_operation_get_state(operation) == PA_OPERATION_DONE;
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

namespace {

// What the server answered: its default output device, every device and every stream.
struct Listing {
    struct Stream {
        std::uint32_t sink = PA_INVALID_INDEX;
        AudioSession session;
        std::optional<std::string> name;
    };
    std::string default_sink;
    std::map<std::string, std::uint32_t, std::less<>> sinks;  // name -> index
    std::vector<Stream> streams;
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

// The three questions go out together, so that their answers come back in one exchange; they
// are answered in the order asked.
Result<void> ask(PulseConnection& connection, Listing& listing) {
    pa_context* context = connection.context();
    pa_operation* server = pa_context_get_server_info(
        context,
        [](pa_context*, const pa_server_info* info, void* user) {
            if (info != nullptr && info->default_sink_name != nullptr) {
                static_cast<Listing*>(user)->default_sink = info->default_sink_name;
            }
        },
        &listing);
    pa_operation* sinks = pa_context_get_sink_info_list(
        context,
        [](pa_context*, const pa_sink_info* info, int end, void* user) {
            if (end == 0 && info != nullptr && info->name != nullptr) {
                static_cast<Listing*>(user)->sinks.emplace(info->name, info->index);
            }
        },
        &listing);
    pa_operation* streams = pa_context_get_sink_input_info_list(
        context,
        [](pa_context*, const pa_sink_input_info* info, int end, void* user) {
            if (end != 0 || info == nullptr) {
                return;
            }
            Listing::Stream stream{info->sink,
                                   {std::to_string(info->index), process_id(info->proplist)},
                                   std::nullopt};
            if (const char* name = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_NAME)) {
                stream.name = name;
            }
            static_cast<Listing*>(user)->streams.push_back(std::move(stream));
        },
        &listing);
    const std::array<std::pair<pa_operation*, std::string_view>, 3> questions{{
        {server, "Sound-Server antwortet nicht"},
        {sinks, "Standard-Wiedergabegeraet nicht lesbar"},
        {streams, "Wiedergabe-Streams nicht lesbar"},
    }};
    Result<void> answered;
    for (const auto& [operation, what] : questions) {
        if (answered) {
            answered = connection.wait(operation, what);
        } else if (operation != nullptr) {
            pa_operation_unref(operation);  // not waited for after the first failure
        }
    }
    return answered;
}

}  // namespace

PulseAudioSessions::PulseAudioSessions(std::string client_name)
    : client_name_(std::move(client_name)) {}

PulseAudioSessions::~PulseAudioSessions() = default;

Result<std::vector<AudioSession>> PulseAudioSessions::list() {
    if (connection_ && !connection_->ready()) {
        connection_.reset();
    }
    if (!connection_) {
        auto fresh = std::make_unique<PulseConnection>(client_name_);
        if (auto connected = fresh->connect(); !connected) {
            return std::unexpected(std::move(connected.error()));
        }
        connection_ = std::move(fresh);
    }
    Listing listing;
    if (auto answered = ask(*connection_, listing); !answered) {
        connection_.reset();  // a question may still be open on it
        return std::unexpected(std::move(answered.error()));
    }
    if (listing.default_sink.empty()) {
        return fail("kein Standard-Wiedergabegeraet");
    }
    const auto sink = listing.sinks.find(listing.default_sink);
    if (sink == listing.sinks.end()) {
        return fail(fmt::format("Wiedergabegeraet {} nicht gefunden", listing.default_sink));
    }
    std::vector<AudioSession> sessions;
    names_.clear();
    for (Listing::Stream& stream : listing.streams) {
        if (stream.sink != sink->second) {
            continue;
        }
        if (stream.name) {
            names_.emplace(stream.session.id, std::move(*stream.name));
        }
        sessions.push_back(std::move(stream.session));
    }
    return sessions;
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
