// The connector runtime on the main road and in its failures, with real processes: the WSL
// emulator, the real connector under the host's node, real curl against the mock service.
#include "connector/supervisor.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "config_store/home.hpp"
#include "connector/installation.hpp"
#include "connector/provisioning.hpp"
#include "connector/sha256_file.hpp"
#include "connector/supervisor_round.hpp"
#include "shell/handoff.hpp"
#include "supervisor_fixture.hpp"
#include "support/mock_service.hpp"

namespace korvane::testing {
namespace {

using namespace std::chrono_literals;

// What the supervisor runs inside the distribution to end the connectors and to copy the
// configuration there.
constexpr std::string_view KILL_REQUEST = "pkill -TERM -f 'connector.mjs' || true";
constexpr std::string_view CONFIG_PUSH =
    R"(umask 077 && mkdir -p "$HOME/.korvane" && cat > "$HOME/.korvane/config.json")";

TEST_F(SupervisorTest, MainRoadImportsTheOwnDistributionAndStartsTheConnector) {
    pair();
    ship_rootfs();
    bundle_with_own_node();

    start_connector(supervisor);
    ASSERT_TRUE(reaches(ConnectorState::running)) << status().last_error.value_or("");
    std::optional<LocalHandoff> handoff;
    ASSERT_TRUE(eventually([&] { return (handoff = read_local_handoff()).has_value(); }))
        << read_text(connector_log_path());

    EXPECT_EQ(wsl.listed(), std::vector<std::string>{"korvane"});
    EXPECT_TRUE(std::filesystem::exists(home() / "wsl" / "ext4.vhdx"));
    EXPECT_EQ(handoff->box_id, "box-7");
    EXPECT_TRUE(handoff->url.starts_with("http://127.0.0.1:")) << handoff->url;
    EXPECT_TRUE(handoff->unlock_ticket.has_value());

    // The configuration went in unchanged and owner-only, as the distribution's user.
    const auto pushed = wsl.home_of("korvane", "korvane") / ".korvane" / "config.json";
    EXPECT_EQ(read_text(pushed), read_text(config_path()));
    struct stat info {};
    ASSERT_EQ(::stat(pushed.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(std::filesystem::exists(wsl.distro_root("korvane") / "opt" / "korvane" /
                                        "connector" / "lib" / "connector.mjs"));

    const auto shown = status();
    ASSERT_TRUE(shown.pid.has_value());
    {
        std::lock_guard lock(supervisor.runtime->mutex);
        EXPECT_EQ(*shown.pid, supervisor.runtime->child->id());
    }
    EXPECT_EQ(shown.restarts, 0u);
    EXPECT_EQ(shown.log_path, connector_log_path().string());

    const auto log = read_text(connector_log_path());
    EXPECT_NE(log.find("[distro] Connector laeuft in: korvane als korvane. Andere Distro? "
                       "\"distro\"/\"distroUser\" in " +
                       config_path().string() + "\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[connector] "), std::string::npos) << "connector output reaches the log";
}

TEST_F(SupervisorTest, StopEndsTheConnectorInsideTheDistributionAndRestartAdvancesByTwo) {
    ASSERT_NO_FATAL_FAILURE(start_in_ubuntu());
    const auto handoff_file = ubuntu_handoff_file();
    const auto before = generation();
    const auto slept_before = clock->sleeps().size();

    // An exit test may only pass once the connector has really ended, however long the machine
    // takes for it: the count of exit tests then shows whether it heard the request.
    const auto ended = [&] {
        return !std::filesystem::exists(handoff_file) && wsl.processes().empty();
    };
    stop([&](Clock::Duration span) { return span != 100ms || ended(); });
    const auto kill_waits = sleeps_of(100ms, slept_before);
    EXPECT_EQ(status().state, ConnectorState::stopped);
    EXPECT_EQ(status().pid, std::nullopt);
    EXPECT_EQ(generation(), before + 1);
    // It ended through SIGTERM (it removes its hand-off then), not through termination.
    EXPECT_FALSE(std::filesystem::exists(handoff_file));
    EXPECT_LT(kill_waits, 40u) << "it ended before the wait ran out";
    EXPECT_TRUE(eventually([&] { return wsl.processes().empty(); }));
    EXPECT_TRUE(run_clock_until([&] { return live_threads() == 0; }));

    start_connector(supervisor);
    ASSERT_TRUE(reaches(ConnectorState::running));
    const auto running = generation();
    spawn_connector_restart(supervisor);
    EXPECT_TRUE(run_clock_until([&] { return generation() == running + 2; }));
    EXPECT_TRUE(reaches(ConnectorState::running));
    EXPECT_EQ(status().restarts, 0u);
    // Three generations, one "[distro]" line.
    const auto log = read_text(connector_log_path());
    std::size_t lines = 0;
    for (auto at = log.find("[distro] "); at != std::string::npos;
         at = log.find("[distro] ", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 1u) << log;
}

TEST_F(SupervisorTest, StopTerminatesAConnectorTheDistributionCannotReach) {
    pair("Ubuntu");
    wsl.add_distro("Ubuntu");
    bundle_with_own_node();
    // A pkill that reaches nothing: the connector never hears the request.
    write_program(wsl.bin_dir("Ubuntu") / "pkill", "#!/bin/sh\nexit 0\n");
    start_connector(supervisor);
    ASSERT_TRUE(reaches(ConnectorState::running));
    const auto slept_before = clock->sleeps().size();

    const auto took = stop([](Clock::Duration span) { return span == 100ms; });
    EXPECT_EQ(sleeps_of(100ms, slept_before), 40u);
    EXPECT_EQ(took, 4s);
    EXPECT_EQ(status().state, ConnectorState::stopped);
    EXPECT_TRUE(eventually([&] { return wsl.processes().empty(); }));
}

TEST_F(SupervisorTest, AConnectorThatOutlivesItsWslExeIsEndedByTheNextOne) {
    wsl.detach_programs();
    ASSERT_NO_FATAL_FAILURE(start_in_ubuntu());
    const auto handoff_file = ubuntu_handoff_file();
    const auto first = read_text(handoff_file);
    std::vector<int> first_connectors;
    ASSERT_TRUE(eventually([&] {
        first_connectors = wsl.connector_processes();
        return first_connectors.size() == 1;
    }));
    const int orphan = first_connectors.front();

    // wsl.exe ends; its Linux process, the connector, goes on running.
    ASSERT_TRUE(status().pid.has_value());
    ASSERT_EQ(::kill(static_cast<pid_t>(*status().pid), SIGKILL), 0);
    ASSERT_TRUE(run_clock_until([&] {
        const auto now = status();
        return now.restarts == 1 && now.state == ConnectorState::running;
    })) << status().last_error.value_or("");

    // The next round's connector ended the orphan before it served.
    ASSERT_TRUE(eventually([&] {
        const auto now = read_file(handoff_file);
        return now && !now->empty() && *now != first;
    })) << read_text(connector_log_path());
    std::vector<int> running;
    EXPECT_TRUE(eventually([&] {
        running = wsl.connector_processes();
        return running.size() == 1 && running.front() != orphan;
    })) << running.size()
        << " connectors";
    EXPECT_NE(read_text(connector_log_path())
                  .find(fmt::format("beende aelteren Connector (PID {})", orphan)),
              std::string::npos)
        << read_text(connector_log_path());
}

TEST_F(SupervisorTest, AConnectorThatExitsAtOnceIsRestartedWithGrowingPauses) {
    pair("Ubuntu");
    wsl.add_distro("Ubuntu");
    bundle_with_own_node("#!/bin/sh\nexit 1\n");
    start_connector(supervisor);
    // Nine real rounds, each with its wsl.exe runs: under TSan on a busy machine they have taken
    // longer than the usual half minute.
    ASSERT_TRUE(run_clock_until([&] { return status().restarts >= 9; }, std::chrono::minutes(2)));
    const auto shown = status();
    EXPECT_EQ(shown.state, ConnectorState::restarting);
    EXPECT_EQ(shown.last_error, "Connector beendet (exit code: 1)");
    const auto slept = pauses();
    ASSERT_GE(slept.size(), 8u);
    const std::vector<Clock::Duration> expected{1s, 2s, 4s, 8s, 16s, 32s, 60s, 60s};
    EXPECT_EQ(std::vector<Clock::Duration>(slept.begin(), slept.begin() + 8), expected);
}

TEST_F(SupervisorTest, ARoundOfMoreThanSixtySecondsResetsThePause) {
    pair("Ubuntu");
    wsl.add_distro("Ubuntu");
    // Each start runs until the test lets it end (by creating the gate), then exits with 3.
    const auto gate = dir / "gate";
    bundle_with_own_node(fmt::format(
        "#!/bin/sh\nwhile [ ! -e {0} ]; do sleep 0.01; done\nrm -f {0}\nexit 3\n", gate.string()));
    start_connector(supervisor);
    for (std::uint32_t round = 1; round <= 3; ++round) {
        ASSERT_TRUE(reaches(ConnectorState::running));
        clock->advance(61s);  // this round has now lasted more than a minute
        write_text(gate, "");
        ASSERT_TRUE(run_clock_until([&] { return status().restarts == round; }));
    }
    EXPECT_EQ(status().last_error, "Connector beendet (exit code: 3)");
    const auto slept = pauses();
    ASSERT_GE(slept.size(), 2u);
    EXPECT_EQ(std::vector<Clock::Duration>(slept.begin(), slept.begin() + 2),
              (std::vector<Clock::Duration>{1s, 1s}));
}

// Runs stop_connector on a thread of its own; `done` is set when it has returned.
std::thread stop_in_background(ConnectorRuntime& runtime, std::atomic<bool>& done) {
    return std::thread([&runtime, &done] {
        stop_connector(runtime);
        done = true;
    });
}

// A WSL that stops answering (a known failure of the real one) must not hold the stop, the
// status reads behind it, and so Quit, which stops the connector before the process ends.
TEST_F(SupervisorTest, AWslThatStopsAnsweringCannotHoldTheStopOrTheStatus) {
    pair("Ubuntu");
    wsl.add_distro("Ubuntu");
    bundle_with_own_node();
    start_connector(supervisor);
    ASSERT_TRUE(reaches(ConnectorState::running));
    wsl.hang_listing();
    const auto listings = invocations_with("--list");
    const auto started = clock->now();

    std::atomic<bool> stopped{false};
    std::thread stopper = stop_in_background(*supervisor.runtime, stopped);
    // The stop looks up where the connector runs, and the listing does not answer.
    ASSERT_TRUE(eventually([&] { return invocations_with("--list") > listings; }));
    std::atomic<bool> read{false};
    std::thread reader([&] {
        (void)connector_status(*supervisor.runtime);
        read = true;
    });
    clock->advance(4s);
    const bool returned = comes_true_by_itself(stopped);
    stopper.join();
    reader.join();
    EXPECT_TRUE(returned) << "the stop waited for the listing";
    EXPECT_TRUE(read);
    EXPECT_EQ(clock->now() - started, 4s);
    EXPECT_EQ(status().state, ConnectorState::stopped);
    EXPECT_EQ(status().pid, std::nullopt);
    EXPECT_TRUE(eventually([&] { return wsl.connector_processes().empty(); }));
}

// The stop's request inside the distribution keeps to the kill's budget: when it never
// returns, the stop goes on to the termination within about four seconds.
TEST_F(SupervisorTest, AStopRequestThatNeverReturnsIsGivenUpWithinTheKillBudget) {
    pair("Ubuntu");
    wsl.add_distro("Ubuntu");
    bundle_with_own_node();
    write_program(wsl.bin_dir("Ubuntu") / "pkill", "#!/bin/sh\nexec sleep 100000\n");
    start_connector(supervisor);
    ASSERT_TRUE(reaches(ConnectorState::running));
    const auto started = clock->now();

    std::atomic<bool> stopped{false};
    std::thread stopper = stop_in_background(*supervisor.runtime, stopped);
    ASSERT_TRUE(eventually([&] { return invocations_with(KILL_REQUEST) > 0; }));
    clock->advance(4s);
    const bool returned = comes_true_by_itself(stopped);
    stopper.join();
    EXPECT_TRUE(returned) << "the stop waited for the request";
    EXPECT_EQ(clock->now() - started, 4s);
    EXPECT_EQ(status().state, ConnectorState::stopped);
    EXPECT_TRUE(eventually([&] { return wsl.connector_processes().empty(); }));
}

// A listing that never answers is given up at its limit and counts as WSL not being there.
TEST_F(SupervisorTest, AListingThatNeverAnswersEndsTheRoundAsWslMissing) {
    pair();
    wsl.add_distro("Ubuntu");
    bundle_with_own_node();
    wsl.hang_listing();
    start_connector(supervisor);
    ASSERT_TRUE(eventually([&] { return wsl.invocations() == 1; }));
    clock->advance(29s);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(status().state, ConnectorState::starting) << "given up before its limit";
    clock->advance(1s);
    ASSERT_TRUE(run_clock_until([&] { return live_threads() == 0; }));
    EXPECT_EQ(status().state, ConnectorState::wsl_missing);
    EXPECT_EQ(status().last_error, "wsl.exe: keine Antwort nach 30 s (abgebrochen)");
}

// An import cut off half-way (here: the user ends wsl.exe) leaves the disk without a
// registered distribution; the next round clears the folder, imports and starts the connector.
TEST_F(SupervisorTest, AnImportCutOffHalfWayIsClearedAndTheNextRoundImports) {
    pair();
    ship_rootfs();
    bundle_with_own_node();
    wsl.hang_import();
    start_connector(supervisor);
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(home() / "wsl" / "ext4.vhdx"); }));
    // Killed before the fault is cleared: the disk file is written before the import looks
    // for its fault, so a slow import that looked only now would finish instead of hanging.
    wsl.kill_processes();
    wsl.clear_faults();

    // wsl.exe said nothing: its exit status stands for the reason.
    ASSERT_TRUE(run_clock_until([&] { return status().restarts == 1; },
                                [](Clock::Duration span) { return span < 1s; }));
    EXPECT_EQ(status().last_error, "wsl --import: signal: 9 (SIGKILL)");
    ASSERT_TRUE(reaches(ConnectorState::running)) << status().last_error.value_or("");
    EXPECT_EQ(wsl.listed(), std::vector<std::string>{"korvane"});
    EXPECT_TRUE(eventually([&] { return read_local_handoff().has_value(); }));
    EXPECT_NE(read_text(connector_log_path())
                  .find("[wsl] Reste eines abgebrochenen Imports entfernt: " +
                        (home() / "wsl").string() + "\n"),
              std::string::npos);
}

// While the own distribution is registered, its folder is never touched, whatever it holds.
TEST_F(SupervisorTest, TheFolderOfARegisteredOwnDistributionIsLeftAlone) {
    ship_rootfs();
    wsl.add_distro("korvane", "korvane");
    write_text(home() / "wsl" / "ext4.vhdx", "disk in use");
    EXPECT_EQ(provision_own_distribution(supervisor.resources), Result<void>());
    EXPECT_EQ(read_text(home() / "wsl" / "ext4.vhdx"), "disk in use");
}

struct FailureCase {
    const char* name;
    void (*arrange)(SupervisorTest&);
    ConnectorState state;
    const char* last_error;
};

// A failing case names itself, not its bytes.
void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class SupervisorFailureTest : public SupervisorTest,
                              public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SupervisorFailureTest, EndsOrRetriesByTheClassOfTheText) {
    const FailureCase& c = GetParam();
    pair();
    bundle_with_own_node();
    c.arrange(*this);
    start_connector(supervisor);
    if (c.state == ConnectorState::restarting) {
        ASSERT_TRUE(run_clock_until([&] { return status().restarts >= 3; }));
        EXPECT_EQ(status().state, ConnectorState::restarting);
        const auto slept = pauses();
        ASSERT_GE(slept.size(), 3u);
        EXPECT_EQ(std::vector<Clock::Duration>(slept.begin(), slept.begin() + 3),
                  (std::vector<Clock::Duration>{1s, 2s, 4s}));
    } else {
        // The thread ends on its own in these classes.
        ASSERT_TRUE(run_clock_until([&] { return live_threads() == 0; }));
        EXPECT_EQ(status().state, c.state);
        EXPECT_EQ(status().restarts, 0u);
    }
    EXPECT_EQ(status().last_error, c.last_error);
}

INSTANTIATE_TEST_SUITE_P(
    Classes, SupervisorFailureTest,
    ::testing::Values(
        FailureCase{"NoWslExe", [](SupervisorTest& t) { t.wsl.remove_wsl_exe(); },
                    ConnectorState::wsl_missing, "wsl.exe nicht gefunden (Windows 10 zu alt?)"},
        FailureCase{"ListingFails",
                    [](SupervisorTest& t) {
                        t.wsl.add_distro("Ubuntu");
                        t.wsl.fail_listing_on_stderr("Der Dienst laeuft nicht.");
                    },
                    ConnectorState::wsl_missing, "WSL nicht bereit: Der Dienst laeuft nicht."},
        FailureCase{"ConfiguredDistributionMissing",
                    [](SupervisorTest& t) {
                        t.wsl.add_distro("Debian");
                        pair("Ubuntu");
                    },
                    ConnectorState::restarting,
                    "Die Distribution \"Ubuntu\" aus der Config gibt es auf diesem Rechner nicht "
                    "(vorhanden: Debian)"},
        FailureCase{"SomethingMissingInTheDistribution",
                    [](SupervisorTest& t) {
                        t.wsl.add_distro("Ubuntu");
                        pair("Ubuntu");
                        write_program(t.wsl.bin_dir("Ubuntu") / "wslpath",
                                      "#!/bin/sh\necho 'Laufwerk fehlt' >&2\nexit 1\n");
                    },
                    ConnectorState::broken, "Laufwerk fehlt"}),
    [](const auto& info) { return std::string(info.param.name); });

// A superseded round is not cut off in the step it is in, but it begins no other: it copies
// nothing and starts nothing beside the current round.
TEST_F(SupervisorTest, ARoundSupersededDuringAStepEndsItAndBeginsNoOther) {
    pair("Ubuntu");
    wsl.add_distro("Ubuntu");
    bundle_with_own_node();
    wsl.hold_runs_with(CONFIG_PUSH);
    start_connector(supervisor);
    ASSERT_TRUE(eventually([&] { return runs_naming(CONFIG_PUSH) == 1; }));
    stop();
    const auto runs = wsl.invocations();
    wsl.release_gate();

    ASSERT_TRUE(run_clock_until([&] { return live_threads() == 0; }));
    EXPECT_EQ(status().state, ConnectorState::stopped);
    EXPECT_EQ(status().pid, std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(wsl.home_of("Ubuntu", "root") / ".korvane" / "config.json"))
        << "the push it was in did not go to its end";
    EXPECT_EQ(wsl.invocations(), runs) << "it went on with the next step";
    EXPECT_TRUE(eventually([&] { return wsl.processes().empty(); }));
}

// A restart while the own distribution is imported: the superseded round ends with the import,
// and the current one prepares and starts alone. Nothing fails, nothing restarts.
TEST_F(SupervisorTest, ARestartDuringTheImportEndsWithOneRunningConnectorAndNoFailure) {
    pair();
    ship_rootfs();
    bundle_with_own_node();
    wsl.hold_runs_with("--import");
    start_connector(supervisor);
    ASSERT_TRUE(eventually([&] { return runs_naming("--import") == 1; }));
    const auto first = generation();
    spawn_connector_restart(supervisor);
    ASSERT_TRUE(eventually([&] { return generation() == first + 2; }));
    wsl.release_gate();

    const auto handoff_file =
        wsl.home_of("korvane", "korvane") / ".korvane" / "state" / "loopback.json";
    ASSERT_TRUE(run_clock_until([&] {
        return live_threads() == 1 && status().state == ConnectorState::running &&
               std::filesystem::exists(handoff_file);
    })) << status().last_error.value_or("");
    const auto shown = status();
    EXPECT_EQ(shown.restarts, 0u);
    EXPECT_EQ(shown.last_error, std::nullopt);
    EXPECT_EQ(runs_naming("-lc"), 1u) << "the superseded round started a connector too";
    EXPECT_EQ(runs_naming(KILL_REQUEST), 0u) << "a round asked to end the connectors";
    EXPECT_EQ(wsl.connector_processes().size(), 1u);
}

struct EndCase {
    const char* name;
    bool own_distribution;  // else Ubuntu
    const char* held;       // the text of the wsl.exe run that the gate holds
    bool launch;            // that run is the connector's own start
};

void PrintTo(const EndCase& c, std::ostream* out) {
    *out << c.name;
}

class SupervisorEndTest : public SupervisorTest, public ::testing::WithParamInterface<EndCase> {};

// The program's end (shut_down_connector, then a bounded wait for the supervisor's threads)
// while a round is held in one of its steps, which is let go once the stop is under way: when
// the end has returned, no supervisor thread is left and nothing of the connector runs in the
// distribution, nor is its start under way.
TEST_P(SupervisorEndTest, NoConnectorOutlivesTheEndWhateverStepTheRoundWasIn) {
    constexpr auto END_WAIT = std::chrono::seconds(4);
    const EndCase& c = GetParam();
    if (c.own_distribution) {
        pair();
        ship_rootfs();
    } else {
        pair("Ubuntu");
        wsl.add_distro("Ubuntu");
    }
    bundle_with_own_node();
    if (c.launch) {
        wsl.detach_programs();  // as on real WSL: ending wsl.exe leaves the connector running
    }
    wsl.hold_runs_with(c.held);
    start_connector(supervisor);
    ASSERT_TRUE(eventually([&] { return runs_naming(c.held) == 1; }));
    const auto before = generation();

    std::atomic<bool> ended{false};
    std::thread ender([&] {
        shut_down_connector(*supervisor.runtime);
        (void)supervisor.runtime->threads.wait_idle_for(END_WAIT);
        ended = true;
    });
    // The connector's own start is let go once the stop's first request inside the distribution
    // is over, having found no connector; any other step once the stop is over.
    ASSERT_TRUE(eventually([&] {
        return c.launch ? runs_naming(CONNECTOR_KILL_SCRIPT) > 0 &&
                              wsl.processes_running(CONNECTOR_KILL_SCRIPT).empty()
                        : generation() != before;
    }));
    wsl.release_gate();
    const bool returned =
        run_clock_until([&] { return ended.load(); },
                        [&](Clock::Duration span) {
                            if (span == END_WAIT) {
                                return false;  // only the round's return may end the end's wait
                            }
                            // An exit test of the stop may follow the last only once the connector
                            // is up (so that a later request is not made before it) or everything
                            // has ended.
                            return span != std::chrono::milliseconds(KILL_WAIT_STEP_MS) ||
                                   !wsl.connector_processes().empty() || wsl.processes().empty();
                        });
    if (!returned) {
        run_clock_until([&] { return ended.load(); }, any_sleep);
    }
    ender.join();
    EXPECT_TRUE(returned) << "the end waited out its whole time";
    EXPECT_EQ(live_threads(), 0u) << "the end did not wait for the round";
    EXPECT_EQ(status().state, ConnectorState::stopped);
    EXPECT_TRUE(eventually([&] { return wsl.processes().empty(); }))
        << wsl.connector_processes().size() << " connector(s) left";
    // Were the round still going on, it would go on to start a connector in a process that has
    // ended: so nothing the end left behind may start one.
    ASSERT_TRUE(run_clock_until([&] { return live_threads() == 0; }, any_sleep));
    EXPECT_EQ(runs_naming("-lc"), c.launch ? 1u : 0u) << "a connector was started after the end";
}

INSTANTIATE_TEST_SUITE_P(Steps, SupervisorEndTest,
                         ::testing::Values(EndCase{"TheImport", true, "--import", false},
                                           EndCase{"TheCopyOfTheConnector", false, "cp -a", false},
                                           EndCase{"TheStartOfTheConnector", false, "-lc", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SupervisorTest, StatusAndRestartsFromManyThreads) {
    pair("Ubuntu");
    wsl.add_distro("Ubuntu");
    bundle_with_own_node();
    start_connector(supervisor);
    ASSERT_TRUE(reaches(ConnectorState::running));
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    readers.reserve(3);
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!done) {
                (void)connector_status(*supervisor.runtime);
                (void)current_wsl_target();
            }
        });
    }
    const auto start = generation();
    for (int i = 0; i < 3; ++i) {
        spawn_connector_restart(supervisor);
        ASSERT_TRUE(
            run_clock_until([&] { return generation() == start + 2 * (std::uint64_t{1} + i); }));
        ASSERT_TRUE(reaches(ConnectorState::running));
    }
    done = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(status().restarts, 0u);
}

TEST_F(SupervisorTest, StartTwiceRunsOneThreadAndUnpairedStartsNone) {
    start_connector(supervisor);
    EXPECT_EQ(status().state, ConnectorState::unpaired);
    EXPECT_EQ(generation(), 0u);
    EXPECT_EQ(live_threads(), 0u);

    pair("Ubuntu");
    wsl.add_distro("Ubuntu");
    bundle_with_own_node();
    start_connector(supervisor);
    start_connector(supervisor);
    EXPECT_EQ(generation(), 1u);
    EXPECT_LE(live_threads(), 1u);
    EXPECT_TRUE(reaches(ConnectorState::running));
}

}  // namespace
}  // namespace korvane::testing
