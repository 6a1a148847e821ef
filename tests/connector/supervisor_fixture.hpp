#pragma once
// A machine for the connector runtime: a home folder, the WSL emulator, a resource root with a
// copy of the real connector bundle, a manual clock, and a supervisor that is stopped (and
// whose threads are waited for) at the end of each test.
//
// Time moves only when the test moves it, so that no pause, poll or limit depends on how fast
// the machine runs the real processes: run_clock_until lets each pending sleep end in turn,
// but a poll of the connector process (CHILD_POLL_MS) only once that process has really ended,
// since a poll that finds it running would only make the round look longer.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string_view>
#include <thread>

#include "config_store/config_file.hpp"
#include "connector/supervisor.hpp"
#include "connector/supervisor_round.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"
#include "support/connector_machine.hpp"
#include "support/eventually.hpp"
#include "support/manual_clock.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/wsl_emulator.hpp"
#include "wsl/wsl_target.hpp"

namespace korvane::testing {

inline void run_or_fail(std::vector<std::string> args) {
    Command command;
    command.program = args.front();
    command.args.assign(args.begin() + 1, args.end());
    auto output = run_to_end(std::move(command));
    ASSERT_TRUE(output && output->status.success()) << (output ? output->err : "cannot start");
}

class SupervisorTest : public ::testing::Test {
  public:
    void SetUp() override {
        env.set("KORVANE_HOME", home().string());
        clear_wsl_target_cache();
        supervisor.resources = dir / "resources";
        std::filesystem::create_directories(supervisor.resources);
        std::filesystem::copy(std::filesystem::path(KORVANE_SOURCE_DIR) / "resources" / "connector",
                              bundle(), std::filesystem::copy_options::recursive);
    }

    void TearDown() override {
        stop();
        EXPECT_TRUE(run_clock_until([&] { return live_threads() == 0; }, any_sleep))
            << "supervisor threads left";
        wsl.kill_processes();  // what a test's hanging programs left behind
    }

    using WakePolicy = std::function<bool(Clock::Duration)>;
    static bool any_sleep(Clock::Duration) { return true; }

    // The default policy: every sleep may end, except a poll of a connector process that is
    // still running.
    bool settled(Clock::Duration span) {
        if (span != std::chrono::milliseconds(500)) {
            return true;
        }
        std::unique_lock lock(supervisor.runtime->mutex, std::try_to_lock);
        if (!lock) {
            return false;  // a stop or hand-over is under way; the poll waits for it
        }
        auto& child = supervisor.runtime->child;
        if (!child) {
            return true;
        }
        const auto exited = child->try_wait();  // the child keeps the status for the round
        return !exited || exited->has_value();
    }

    // Ends pending sleeps one by one, as `may_wake` allows, until the condition holds; false
    // when it does not within `limit` of real time. The clock is moved from a thread of its own,
    // so that the condition may wait for the runtime lock while a kill holds it and sleeps.
    bool run_clock_until(const std::function<bool()>& condition, const WakePolicy& may_wake,
                         std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        std::atomic<bool> met{false};
        std::thread driver([&] {
            while (!met) {
                if (!clock->advance_to_next_wake(may_wake)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            }
        });
        const bool held = eventually(condition, limit);
        met = true;
        driver.join();
        return held;
    }

    bool run_clock_until(const std::function<bool()>& condition,
                         std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        return run_clock_until(
            condition, [this](Clock::Duration span) { return settled(span); }, limit);
    }

    // stop_connector, with the clock moved for its waits as `may_wake` allows; the time it took
    // on the program's clock.
    Clock::Duration stop(const WakePolicy& may_wake = any_sleep) {
        const auto started = clock->now();
        std::atomic<bool> done{false};
        std::thread stopper([&] {
            stop_connector(*supervisor.runtime);
            done = true;
        });
        if (!run_clock_until([&] { return done.load(); }, may_wake)) {
            ADD_FAILURE() << "the stop did not return";
            run_clock_until([&] { return done.load(); }, any_sleep);
        }
        stopper.join();
        return clock->now() - started;
    }

    std::filesystem::path home() const { return dir / "home"; }
    std::filesystem::path bundle() const { return dir / "resources" / "connector"; }

    void bundle_with_own_node(std::string_view node_script = HOST_NODE) {
        testing::bundle_with_own_node(bundle(), node_script);
    }

    // A root file system beside the executable, with the own distribution's user.
    void ship_rootfs() {
        const auto tree = dir / "rootfs-tree";
        for (const auto* folder : {"root", "home/korvane", "opt", "etc"}) {
            std::filesystem::create_directories(tree / folder);
        }
        std::filesystem::create_directories(dir / "resources" / "wsl");
        run_or_fail({"/bin/tar", "-czf", (dir / "resources" / "wsl" / "rootfs.tar.gz").string(),
                     "-C", tree.string(), "."});
    }

    // Paired with Ubuntu (user anna) and a bundle that runs: started, and waited for until the
    // connector runs and has written its hand-off (ubuntu_handoff_file).
    void start_in_ubuntu() {
        pair("Ubuntu");
        wsl.add_distro("Ubuntu", "anna");
        bundle_with_own_node();
        start_connector(supervisor);
        ASSERT_TRUE(reaches(ConnectorState::running)) << status().last_error.value_or("");
        ASSERT_TRUE(eventually([&] { return std::filesystem::exists(ubuntu_handoff_file()); }));
    }
    std::filesystem::path ubuntu_handoff_file() const {
        return wsl.home_of("Ubuntu", "anna") / ".korvane" / "state" / "loopback.json";
    }

    ConnectorStatus status() { return connector_status(*supervisor.runtime); }

    // The supervisor's threads (rounds and restarts) that have not returned yet.
    std::size_t live_threads() const { return supervisor.runtime->threads.running(); }

    std::uint64_t generation() {
        std::lock_guard lock(supervisor.runtime->mutex);
        return supervisor.runtime->generation;
    }

    bool reaches(ConnectorState state) {
        return run_clock_until([&] { return status().state == state; });
    }

    // The back-off pauses so far (the sleeps of a second or more).
    std::vector<Clock::Duration> pauses() const {
        std::vector<Clock::Duration> found;
        for (const auto span : clock->sleeps()) {
            if (span >= std::chrono::seconds(1)) {
                found.push_back(span);
            }
        }
        return found;
    }

    // How many wsl.exe runs so far had `argument` among their arguments.
    std::size_t invocations_with(std::string_view argument) const {
        const auto calls = wsl.invocation_args();
        return static_cast<std::size_t>(
            std::count_if(calls.begin(), calls.end(), [&](const auto& args) {
                return std::find(args.begin(), args.end(), argument) != args.end();
            }));
    }

    // How many wsl.exe runs so far had arguments that, joined by single spaces, contain `text`
    // (what the emulator's gate looks for).
    std::size_t runs_naming(std::string_view text) const {
        const auto calls = wsl.invocation_args();
        return static_cast<std::size_t>(
            std::count_if(calls.begin(), calls.end(), [&](const auto& args) {
                std::string joined;
                for (const auto& arg : args) {
                    joined += (joined.empty() ? "" : " ") + arg;
                }
                return joined.find(text) != std::string::npos;
            }));
    }

    // Whether `done` comes true by itself. If it does not, what hangs in the distribution is
    // ended and every sleep may pass, so that the test can still end and report.
    bool comes_true_by_itself(const std::atomic<bool>& done) {
        if (eventually([&] { return done.load(); })) {
            return true;
        }
        wsl.kill_processes();
        run_clock_until([&] { return done.load(); }, any_sleep);
        return false;
    }

    // How many of the sleeps since `first` lasted `span`.
    std::size_t sleeps_of(Clock::Duration span, std::size_t first = 0) const {
        const auto all = clock->sleeps();
        return static_cast<std::size_t>(
            std::count(all.begin() + static_cast<std::ptrdiff_t>(first), all.end(), span));
    }

    TempDir dir;
    ScopedEnv env;
    WslEmulator wsl{dir};
    ManualClockScope clock;
    ConnectorSupervisor supervisor;
};

}  // namespace korvane::testing
