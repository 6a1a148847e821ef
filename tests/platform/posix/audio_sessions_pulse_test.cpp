// The Linux sound-server port: its sessions without a sound server to reach, and the name a
// web view's stream carries on a real one.
#include "platform/posix/audio_sessions_pulse.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A sound server of the test's own (pulseaudio with a null sink, its files in the test's
// folder) and a child that plays into it through GStreamer's pulsesink, as the web views do.
// GStreamer names its client after the playing program; the exported name must win.
TEST(AudioStreamProperties, AChildsGStreamerStreamIsListedUnderTheExportedName) {
    TempDir dir;
    ScopedEnv env;
    std::filesystem::create_directories(dir / "home");
    std::filesystem::create_directories(dir / "runtime");
    ::chmod((dir / "runtime").c_str(), 0700);
    env.set("HOME", (dir / "home").string());
    env.set("XDG_RUNTIME_DIR", (dir / "runtime").string());
    env.set("PULSE_SERVER", "unix:" + (dir / "native").string());
    auto server = spawn(
        Command{.program = "pulseaudio",
                .args = {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                         "--load=module-native-protocol-unix socket=" + (dir / "native").string(),
                         "--load=module-null-sink sink_name=test"},
                .error = Stdio::null()});
    ASSERT_TRUE(server) << server.error().text();
    PulseAudioSessions sessions{"korvane"};
    ASSERT_TRUE(testing::eventually([&] { return sessions.list().has_value(); },
                                    std::chrono::seconds(20), std::chrono::milliseconds(50)));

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
    (void)server->terminate(1);
    (void)server->wait();
}

}  // namespace
}  // namespace korvane
