#pragma once
// A fake Windows folder for one test: SystemRoot/System32/wsl.exe is the WSL emulator
// (tests/support/wsl-emulator/, its state folder is described in state.hpp) and
// SystemRoot/System32/curl.exe the real curl. For its lifetime SystemRoot and
// WSL_EMULATOR_STATE point there.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace korvane::testing {

class WslEmulator {
  public:
    // Lays out ROOT/Windows/System32 and ROOT/wsl-state in the temporary folder, with no
    // distribution registered.
    explicit WslEmulator(const TempDir& root);
    WslEmulator(const WslEmulator&) = delete;
    WslEmulator& operator=(const WslEmulator&) = delete;

    // ROOT/Windows, the value of SystemRoot.
    const std::filesystem::path& system_root() const { return system_root_; }
    std::filesystem::path wsl_exe() const;
    const std::filesystem::path& state_dir() const { return state_; }

    // Registers a distribution at the end of the listing (the first is the default) with
    // empty root/, opt/ and home/ folders and the default user, whose home is made too.
    void add_distro(std::string_view name, std::string_view default_user = "root");
    void add_user(std::string_view distro, std::string_view user);
    void set_default_user(std::string_view distro, std::string_view user);

    // Host path of the distribution's file system ("/" inside it).
    std::filesystem::path distro_root(std::string_view distro) const;
    // Host path of the user's home folder (/root or /home/USER inside).
    std::filesystem::path home_of(std::string_view distro, std::string_view user) const;
    // Host folder placed first on PATH inside the distribution; made on first use.
    std::filesystem::path bin_dir(std::string_view distro) const;

    // Takes wsl.exe away, as on a machine without WSL.
    void remove_wsl_exe();

    // Fault knobs for the listing (the first that is set wins, in this order: hang, raw bytes,
    // standard error, standard output) and for --import.
    void hang_listing();
    void list_bytes(std::string_view raw);
    void fail_listing_on_stderr(std::string_view message);
    void fail_listing_on_stdout(std::string_view message);
    void fail_import(std::string_view message);
    // --import leaves the disk file and then hangs until it is killed.
    void hang_import();
    // Programs run in a distribution outlive a wsl.exe that is ended, as on real WSL.
    void detach_programs();
    // Every start of wsl.exe whose arguments, joined by single spaces, contain `text` waits at
    // its beginning (its invocation already written) until release_gate().
    void hold_runs_with(std::string_view text);
    void release_gate();
    void clear_faults();

    // How often wsl.exe was started, and with which arguments, oldest first.
    std::size_t invocations() const;
    std::vector<std::vector<std::string>> invocation_args() const;

    // The registered names in listing order.
    std::vector<std::string> listed() const;

    // Processes started through this emulator (they carry its state folder in their
    // environment), other than this test process.
    std::vector<int> processes() const;
    // Those of them that run the connector: one of their arguments is the connector's file (a
    // shell whose script names it is not one).
    std::vector<int> connector_processes() const;
    // Kills them all: what a test's programs left behind.
    void kill_processes() const;

  private:
    std::filesystem::path system_root_;
    std::filesystem::path state_;
    ScopedEnv env_;
};

}  // namespace korvane::testing
