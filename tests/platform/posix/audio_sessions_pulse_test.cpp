// The Linux sound-server port: its sessions without a sound server to reach, its one connection
// to a real one across rounds, and the name a web view's stream carries there.
#include "platform/posix/audio_sessions_pulse.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/web_view_env.hpp"
#include "platform/process.hpp"
#include "platform/web_view_audio.hpp"
#include "support/eventually.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace korvane {
namespace {
using testing::read_text;
using testing::ScopedEnv;
using testing::TempDir;

constexpr std::string_view UNREACHABLE = "Sound-Server nicht erreichbar: Connection refused";

class WithoutSoundServer : public ::testing::Test {
  protected:
    TempDir home;
    ScopedEnv env;
    void SetUp() override { env.set("PULSE_SERVER", "unix:" + (home / "no-server").string()); }
};

TEST_F(WithoutSoundServer, ListingFailsWithTheServersReason) {
    PulseAudioSessions sessions{"korvane"};
    const auto listed = sessions.list();
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error(), UNREACHABLE);
    EXPECT_EQ(sessions.set_display_name({"1", 5}, "korvane").error(),
              "der Sound-Server aendert nur die Streams des eigenen Prozesses");
}

TEST(AudioStreamProperties, AreExportedForTheWebViewsAndNoOtherChild) {
    ScopedEnv env;
    env.unset("PULSE_PROP_OVERRIDE_application.name");
    env.unset("PULSE_PROP_application.icon_name");
    export_audio_stream_properties("korvane");
    // The web views' processes take this process's environment as it is.
    EXPECT_STREQ(std::getenv("PULSE_PROP_OVERRIDE_application.name"), "korvane");
    EXPECT_STREQ(std::getenv("PULSE_PROP_application.icon_name"), "korvane");
    // A program started for another purpose (curl, wsl.exe, powershell.exe) plays under its
    // own name.
    auto seen = run_to_end(Command{.program = "env", .args = {}});
    ASSERT_TRUE(seen) << seen.error().text();
    EXPECT_EQ(seen->out.find("PULSE_PROP_"), std::string::npos) << seen->out;
}

// A sound server of the test's own: pulseaudio with a null sink, its files in the test's folder.
class SoundServer {
  public:
    explicit SoundServer(const std::filesystem::path& dir) : socket_(dir / "native") {
        std::filesystem::create_directories(dir / "home");
        std::filesystem::create_directories(dir / "runtime");
        ::chmod((dir / "runtime").c_str(), 0700);
        env_.set("HOME", (dir / "home").string());
        env_.set("XDG_RUNTIME_DIR", (dir / "runtime").string());
        env_.set("PULSE_SERVER", "unix:" + socket_.string());
        start();
    }
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;
    ~SoundServer() { stop(); }

    void start() {
        auto started = spawn(
            Command{.program = "pulseaudio",
                    .args = {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                             "--load=module-native-protocol-unix socket=" + socket_.string(),
                             "--load=module-null-sink sink_name=test"},
                    .error = Stdio::null()});
        ASSERT_TRUE(started) << started.error().text();
        server_ = std::move(*started);
        ASSERT_TRUE(testing::eventually([] { return clients().has_value(); },
                                        std::chrono::seconds(20), std::chrono::milliseconds(50)))
            << "the sound server does not answer";
    }

    void stop() {
        if (server_) {
            (void)server_->terminate(1);
            (void)server_->wait();
            server_.reset();
        }
    }

    // The server's list of its clients (pactl's long form); nothing while it does not answer.
    static std::optional<std::string> clients() {
        auto listed = run_to_end(Command{.program = "pactl", .args = {"list", "clients"}});
        if (!listed || !listed->status.success()) {
            return std::nullopt;
        }
        return listed->out;
    }

  private:
    std::filesystem::path socket_;
    ScopedEnv env_;
    std::optional<Child> server_;
};

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Connecting costs the naming thread more than its three questions: the connection stays
// while the server answers, one for all rounds.
TEST(PulseAudioSessions, RoundsShareOneConnection) {
    TempDir dir;
    SoundServer server(dir.path());
    const std::string client = "application.process.id = \"" + std::to_string(::getpid()) + "\"";
    PulseAudioSessions sessions{"naming-round"};
    for (int round = 1; round <= 3; ++round) {
        const auto listed = sessions.list();
        ASSERT_TRUE(listed) << listed.error();
        EXPECT_EQ(count_of(SoundServer::clients().value_or(""), client), 1u) << "round " << round;
    }
}

// A sound server that ends and starts again between two rounds: the next round finds the new
// one at once (the closed connection is noticed before anything is asked on it).
TEST(PulseAudioSessions, ARestartedServerIsFoundByTheNextRound) {
    TempDir dir;
    SoundServer server(dir.path());
    PulseAudioSessions sessions{"naming-round"};
    ASSERT_TRUE(sessions.list());
    server.stop();
    const auto without = sessions.list();
    ASSERT_FALSE(without);
    EXPECT_TRUE(without.error().starts_with("Sound-Server nicht erreichbar")) << without.error();
    server.start();
    const auto again = sessions.list();
    EXPECT_TRUE(again) << again.error();
    server.stop();
    server.start();
    const auto after_restart = sessions.list();
    EXPECT_TRUE(after_restart) << after_restart.error();
}

// A child that plays into the test's sound server through GStreamer's pulsesink, as the web
// views do. GStreamer names its client after the playing program; the exported name must win.
TEST(AudioStreamProperties, AChildsGStreamerStreamIsListedUnderTheExportedName) {
    TempDir dir;
    SoundServer server(dir.path());
    PulseAudioSessions sessions{"korvane"};
    ASSERT_TRUE(sessions.list());

    export_audio_stream_properties("korvane");
    // Started as the web-view toolkit starts its web processes: with this process's whole
    // environment (spawn leaves the web views' variables out).
    std::vector<std::string> words{"gst-launch-1.0", "-q", "audiotestsrc",
                                   "volume=0",       "!",  "pulsesink"};
    const std::vector<char*> argv = exec_array(words);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t player = 0;
    const int started = ::posix_spawnp(&player, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    ASSERT_EQ(started, 0) << std::strerror(started);
    std::optional<AudioSession> stream;
    EXPECT_TRUE(testing::eventually(
        [&] {
            auto listed = sessions.list();
            for (const AudioSession& session : listed ? *listed : std::vector<AudioSession>{}) {
                if (session.process_id == static_cast<std::uint32_t>(player)) {
                    stream = session;
                }
            }
            return stream.has_value();
        },
        std::chrono::seconds(20), std::chrono::milliseconds(50)))
        << "no stream of the player";
    if (stream) {
        const auto name = sessions.display_name(*stream);
        EXPECT_EQ(name.value_or(name.error()), "korvane");
    }
    ::kill(player, SIGKILL);
    ::waitpid(player, nullptr, 0);
}

}  // namespace
}  // namespace korvane
