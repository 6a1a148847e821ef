#pragma once
// A machine and the desktop program for one test: a home folder, the user's XDG folders, WSL
// (the emulator; on Windows the stand-in wsl.exe), a resource folder with a copy of the real
// connector bundle, a manual clock (free running unless a test stops it), and the program itself,
// built with the headless backend and a fixture page and run on a thread of its own, which becomes
// its main thread.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "framework/app_builder.hpp"
#include "framework/embedded_assets.hpp"
#include "framework/headless/headless_backend.hpp"
#include "shell/app_state.hpp"
#include "support/connector_machine.hpp"
#include "support/eventually.hpp"
#include "support/manual_clock.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#ifdef _WIN32
#include "shell/standin_wsl.hpp"
#else
#include "support/wsl_emulator.hpp"
#endif

namespace korvane::testing {

// WSL on the test's machine: the emulator on Linux, the stand-in wsl.exe on Windows.
#ifdef _WIN32
using MachineWsl = StandInWsl;
#else
using MachineWsl = WslEmulator;
#endif

// tests/shell/fixture-page: index.html with assets/page.js and assets/page.css.
extern const std::span<const framework::EmbeddedFile> FIXTURE_PAGE_FILES;
extern const std::vector<std::string> FIXTURE_PAGE_SCRIPT_HASHES;
framework::EmbeddedAssets fixture_page();

// The program's audio-session threads now running in this process, by their name.
std::size_t audio_session_threads();

class ShellTest : public ::testing::Test {
  public:
    void SetUp() override;
    void TearDown() override;

    using Adjust =
        std::function<void(framework::AppBuilder&, framework::headless::HeadlessBackend&)>;
    // Builds the program (builder and backend can be adjusted first) and runs its event loop
    // until set-up has run. Fails the test when building fails.
    void start(std::vector<std::string> args = {"korvane-desktop"}, const Adjust& adjust = {});
    // Selects the tray's Quit item and waits for the loop's end; gives the exit code.
    int quit();
    // Waits for the loop's end (after Quit, a restart or a failed set-up); gives the code.
    int join();
    bool running() const { return loop_.joinable(); }

    framework::headless::HeadlessBackend& backend() const { return *backend_; }
    framework::AppHandle app() const { return *app_; }
    AppState& state() const { return app_->state<AppState>(); }
    ManualClock& clock() const { return *clock_; }

    std::filesystem::path home() const { return dir / "home"; }
    std::filesystem::path resources() const { return dir / "program"; }
    std::filesystem::path bundle() const { return resources() / "connector"; }

    // The bundle runs the host's node and installs no Node.js of its own.
    void bundle_with_own_node() { testing::bundle_with_own_node(bundle()); }
    // A distribution the connector can run in.
    void add_ubuntu();

    // Paired, in Ubuntu, with a bundle that runs: started and waited for until the connector runs.
    void start_with_running_connector();
    ConnectorStatus connector() const;
    // Waits (real time, bounded) for the connector to reach the state.
    bool reaches(ConnectorState state) const;

    // The tray's status line as it is now.
    std::string tray_status() const;
    // How many audio-session threads ran in this process before the test (those of earlier
    // tests that have not gone yet).
    std::size_t audio_session_threads_before() const { return audio_threads_before_; }

    // How often wsl.exe was asked for the connector's hand-off so far.
    std::size_t handoff_reads() const;

    TempDir dir;
    ScopedEnv env;
    MachineWsl wsl{dir};

  private:
    ManualClockScope clock_;
    framework::headless::HeadlessBackend* backend_ = nullptr;
    std::optional<framework::AppHandle> app_;
    std::thread loop_;
    int exit_code_ = -1;
    std::size_t audio_threads_before_ = 0;
};

}  // namespace korvane::testing
