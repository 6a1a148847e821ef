// The Linux sound-server port and the naming thread without a sound server to reach.
#include "platform/audio_sessions_pulse.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include "config_store/home.hpp"
#include "shell/audio_session_naming.hpp"
#include "support/eventually.hpp"
#include "support/manual_clock.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace korvane {
namespace {
using testing::eventually;
using testing::ManualClockScope;
using testing::read_text;
using testing::ScopedEnv;
using testing::TempDir;

constexpr std::string_view UNREACHABLE = "Sound-Server nicht erreichbar: Connection refused";

class WithoutSoundServer : public ::testing::Test {
  protected:
    TempDir home;
    ScopedEnv env;
    void SetUp() override {
        env.set("KORVANE_HOME", home.path().string());
        env.set("PULSE_SERVER", "unix:" + (home / "no-server").string());
    }
};

TEST_F(WithoutSoundServer, ListingFailsWithTheServersReason) {
    PulseAudioSessions sessions{"korvane"};
    const auto listed = sessions.list();
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error(), UNREACHABLE);
    EXPECT_EQ(sessions.set_display_name({"1", 5}, "korvane").error(),
              "der Sound-Server aendert nur die Streams des eigenen Prozesses");
}

TEST_F(WithoutSoundServer, TheThreadReportsOnceKeepsTryingEveryTwoSecondsAndEndsWithTheProgram) {
    ManualClockScope clock;
    std::stop_source ending;
    std::atomic<bool> returned{false};
    std::thread loop([&] {
        audio_session_name_loop(ending.get_token());
        returned = true;
    });
    const auto period = std::chrono::seconds(AUDIO_SESSION_PERIOD_SECS);
    for (std::size_t round = 1; round <= 3; ++round) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (clock->sleeps().size() < round && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(clock->sleeps(), std::vector<Clock::Duration>(round, period));
        if (round < 3) {
            clock->advance(period);
        }
    }
    EXPECT_EQ(read_text(connector_log_path()),
              "[audio] Mixer-Name nicht gesetzt: " + std::string(UNREACHABLE) + "\n");

    // The program's end cuts the third pause short: the thread returns, the time unmoved.
    ending.request_stop();
    if (!eventually([&] { return returned.load(); })) {
        ADD_FAILURE() << "the thread slept on";
        loop.detach();  // asleep in its clock for good
        return;
    }
    loop.join();
    EXPECT_EQ(clock->sleeps().size(), 3U);
}

TEST(AudioStreamProperties, AreExportedForTheProgramsChildren) {
    ScopedEnv env;
    env.unset("PULSE_PROP_application.name");
    env.unset("PULSE_PROP_application.icon_name");
    export_audio_stream_properties("korvane");
    EXPECT_STREQ(std::getenv("PULSE_PROP_application.name"), "korvane");
    EXPECT_STREQ(std::getenv("PULSE_PROP_application.icon_name"), "korvane");
}

}  // namespace
}  // namespace korvane
