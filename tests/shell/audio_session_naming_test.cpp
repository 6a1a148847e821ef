// The naming rounds through a fake sound system (the one part that cannot run here), over the
// real process table with real process chains, or over fixed tables for links no real process
// tree can have (cycles).
#include "shell/audio_session_naming.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "config_store/home.hpp"
#include "platform/process.hpp"
#include "support/eventually.hpp"
#include "support/manual_clock.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

#ifndef AUDIO_CHAIN_SCRIPT
#error "AUDIO_CHAIN_SCRIPT must name tests/shell/audio_chain.sh"
#endif

namespace korvane {
namespace {
namespace fs = std::filesystem;
using testing::eventually;
using testing::ManualClockScope;
using testing::read_text;
using testing::ScopedEnv;
using testing::TempDir;

std::string named_line(unsigned count) {
    return "[audio] " + std::to_string(count) +
           " WebView-Audio-Sitzung(en) im Mixer als korvane benannt";
}

class FakeSessions final : public AudioSessions {
  public:
    std::optional<std::string> list_error;
    std::vector<AudioSession> sessions;
    std::map<std::string, std::string> names;  // a session without one cannot be read
    std::set<std::string> refuse_name;
    bool refuse_icon = false;
    std::vector<std::string> calls;  // "read ID", "name ID NAME", "icon ID PATH"

    Result<std::vector<AudioSession>> list() override {
        if (list_error) {
            return fail(*list_error);
        }
        return sessions;
    }
    Result<std::string> display_name(const AudioSession& session) override {
        calls.push_back("read " + session.id);
        const auto name = names.find(session.id);
        if (name == names.end()) {
            return fail("no name");
        }
        return name->second;
    }
    Result<void> set_display_name(const AudioSession& session, std::string_view name) override {
        calls.push_back("name " + session.id + " " + std::string(name));
        if (refuse_name.contains(session.id)) {
            return fail("E_ACCESSDENIED");
        }
        names[session.id] = std::string(name);
        return {};
    }
    Result<void> set_icon_path(const AudioSession& session, const fs::path& icon) override {
        calls.push_back("icon " + session.id + " " + icon.string());
        if (refuse_icon) {
            return fail("E_FAIL");
        }
        return {};
    }
};

class FixedTable final : public ProcessTable {
  public:
    explicit FixedTable(ParentTable table) : table_(std::move(table)) {}
    ParentTable parents() override {
        ++reads;
        return table_;
    }
    int reads = 0;

  private:
    ParentTable table_;
};

// A chain of real processes below this one; level 1 is this process's child.
class ProcessChain {
  public:
    explicit ProcessChain(int levels) {
        child_.emplace(*spawn(Command{
            .program = "/bin/sh",
            .args = {AUDIO_CHAIN_SCRIPT, std::to_string(levels), (dir_ / "pids").string()}}));
        // A chain that does not come up in time shows as fewer levels in the test's checks.
        eventually(
            [&] {
                read_pids();
                return pids_.size() >= static_cast<std::size_t>(levels);
            },
            std::chrono::seconds(20));
    }
    ~ProcessChain() {
        if (!pids_.empty()) {
            ::kill(static_cast<pid_t>(pids_.rbegin()->second), SIGTERM);  // the others follow
        }
        (void)child_->wait();
    }

    std::uint32_t pid(int level) const { return pids_.at(level); }
    std::size_t levels() const { return pids_.size(); }

  private:
    void read_pids() {
        std::istringstream lines(read_text(dir_ / "pids"));
        int level = 0;
        std::uint32_t pid = 0;
        while (lines >> level >> pid) {
            pids_[level] = pid;
        }
    }

    TempDir dir_;
    std::optional<Child> child_;
    std::map<int, std::uint32_t> pids_;
};

class AudioSessionNaming : public ::testing::Test {
  protected:
    TempDir home;
    ScopedEnv env;
    FakeSessions sessions;
    fs::path icon = "/opt/korvane/korvane-desktop";

    void SetUp() override { env.set("KORVANE_HOME", home.path().string()); }

    std::vector<std::string> log() const {
        std::vector<std::string> lines;
        std::istringstream text(read_text(connector_log_path()));
        for (std::string line; std::getline(text, line);) {
            lines.push_back(line);
        }
        return lines;
    }
};

TEST_F(AudioSessionNaming, NamesTheSessionsOfDescendantsUpToSixteenLinksBelow) {
    ProcessChain chain(17);
    ASSERT_EQ(chain.levels(), 17u);
    SystemProcessTable processes;
    AudioSessionNamer namer(processes, sessions, static_cast<std::uint32_t>(::getpid()), icon);
    sessions.sessions = {{"two", chain.pid(2)},
                         {"sixteen", chain.pid(16)},
                         {"seventeen", chain.pid(17)},
                         {"stranger", static_cast<std::uint32_t>(::getppid())}};

    namer.round();
    EXPECT_EQ(sessions.calls,
              (std::vector<std::string>{"read two", "name two korvane", "icon two " + icon.string(),
                                        "read sixteen", "name sixteen korvane",
                                        "icon sixteen " + icon.string()}));
    EXPECT_EQ(log(), std::vector<std::string>{named_line(2)});

    // The next round counts them again and reads their names, but writes nothing and logs
    // nothing, since the count is not higher.
    sessions.calls.clear();
    namer.round();
    EXPECT_EQ(sessions.calls, (std::vector<std::string>{"read two", "read sixteen"}));
    EXPECT_EQ(log(), std::vector<std::string>{named_line(2)});
}

TEST_F(AudioSessionNaming, LogsOnlyACountHigherThanEverBefore) {
    FixedTable processes({{20, 10}, {21, 10}, {22, 10}});
    AudioSessionNamer namer(processes, sessions, 10, icon);
    const std::vector<AudioSession> two = {{"a", 20}, {"b", 21}};
    for (const auto& round : std::vector<std::vector<AudioSession>>{
             two, {}, two, {{"a", 20}}, {{"a", 20}, {"b", 21}, {"c", 22}}}) {
        sessions.sessions = round;
        namer.round();
    }
    EXPECT_EQ(log(), (std::vector<std::string>{named_line(2), named_line(3)}));
}

TEST_F(AudioSessionNaming, TheProcessTableIsReadOnceARoundAndOnlyForSessionsToPlace) {
    FixedTable processes({{20, 10}, {21, 10}});
    AudioSessionNamer namer(processes, sessions, 10, icon);
    const std::vector<std::pair<std::vector<AudioSession>, int>> rounds = {
        {{}, 0},                          // nothing plays
        {{{"own", 10}, {"none", 0}}, 0},  // nothing to place
        {{{"a", 20}, {"b", 21}}, 1},      // one read for both
    };
    for (const auto& [listed, reads] : rounds) {
        processes.reads = 0;
        sessions.sessions = listed;
        namer.round();
        EXPECT_EQ(processes.reads, reads) << listed.size() << " sessions";
    }
}

TEST_F(AudioSessionNaming, LeavesAloneWhatDoesNotDescendFromTheProgram) {
    constexpr std::uint32_t own = 10;
    FixedTable processes({
        {own, 1},
        {30, 31},
        {31, 30},  // a cycle of reused ids
        {40, 40},  // its own parent
        {50, 0},   // no parent
        {60, 61},  // the parent is not in the table
    });
    AudioSessionNamer namer(processes, sessions, own, icon);
    sessions.sessions = {{"own", own},   {"none", 0},  {"cycle", 30},   {"self", 40},
                         {"orphan", 50}, {"gone", 60}, {"unknown", 70}, {"no pid", {}}};
    namer.round();
    EXPECT_TRUE(sessions.calls.empty());
    EXPECT_TRUE(log().empty());  // a successful round with count 0 says nothing

    // With no table at all (a failed snapshot) nothing descends either.
    FixedTable empty({});
    AudioSessionNamer blind(empty, sessions, own, icon);
    sessions.sessions = {{"child", 20}};
    blind.round();
    EXPECT_TRUE(sessions.calls.empty());
}

TEST_F(AudioSessionNaming, AFailedNameWriteEndsTheRoundAndIsReportedOnce) {
    FixedTable processes({{20, 10}, {21, 10}, {22, 10}});
    AudioSessionNamer namer(processes, sessions, 10, std::nullopt);
    sessions.sessions = {{"a", 20}, {"b", 21}, {"c", 22}};
    sessions.refuse_name = {"b"};
    namer.round();
    // Without an icon path no icon is set; "c" is not visited.
    EXPECT_EQ(sessions.calls,
              (std::vector<std::string>{"read a", "name a korvane", "read b", "name b korvane"}));
    EXPECT_EQ(log(), std::vector<std::string>{"[audio] Mixer-Name nicht gesetzt: E_ACCESSDENIED"});

    sessions.list_error = "no default device";
    namer.round();
    sessions.list_error.reset();
    namer.round();
    EXPECT_EQ(log().size(), 1u);

    // Once the write succeeds the round is counted as usual.
    sessions.refuse_name.clear();
    namer.round();
    EXPECT_EQ(log().back(), named_line(3));
}

TEST_F(AudioSessionNaming, ASessionAlreadyNamedIsCountedNotWritten) {
    FixedTable processes({{20, 10}, {21, 10}, {22, 10}});
    AudioSessionNamer namer(processes, sessions, 10, icon);
    sessions.sessions = {{"named", 20}, {"other case", 21}, {"unreadable", 22}};
    sessions.names = {{"named", "korvane"}, {"other case", "Korvane"}};
    sessions.refuse_icon = true;  // ignored
    namer.round();
    EXPECT_EQ(sessions.calls, (std::vector<std::string>{
                                  "read named", "read other case", "name other case korvane",
                                  "icon other case " + icon.string(), "read unreadable",
                                  "name unreadable korvane", "icon unreadable " + icon.string()}));
    EXPECT_EQ(log(), std::vector<std::string>{named_line(3)});
}

// The thread on this system's sound sessions, here a sound server that is not there.
TEST(AudioSessionNameLoop, WithoutASoundServerItReportsOnceKeepsTryingEveryTwoSecondsAndEnds) {
    TempDir home;
    ScopedEnv env;
    env.set("KORVANE_HOME", home.path().string());
    env.set("PULSE_SERVER", "unix:" + (home / "no-server").string());
    ManualClockScope clock;
    std::stop_source ending;
    std::atomic<bool> returned{false};
    std::thread loop([&] {
        audio_session_name_loop(ending.get_token());
        returned = true;
    });
    const auto period = std::chrono::seconds(2);
    for (std::size_t round = 1; round <= 3; ++round) {
        // Short of the round, the check below says how many pauses there were.
        eventually([&] { return clock->sleeps().size() >= round; }, std::chrono::seconds(20));
        ASSERT_EQ(clock->sleeps(), std::vector<Clock::Duration>(round, period));
        if (round < 3) {
            clock->advance(period);
        }
    }
    EXPECT_EQ(read_text(connector_log_path()),
              "[audio] Mixer-Name nicht gesetzt: Sound-Server nicht erreichbar: Connection "
              "refused\n");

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

}  // namespace
}  // namespace korvane
