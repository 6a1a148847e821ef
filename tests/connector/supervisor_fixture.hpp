#pragma once
// A machine for the connector runtime: a home folder, the WSL emulator, a resource root with a
// copy of the real connector bundle, a fake clock, and a supervisor that is stopped (and whose
// threads are waited for) at the end of each test.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <thread>

#include "config_store/config_file.hpp"
#include "connector/supervisor.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"
#include "support/fake_clock.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/wsl_emulator.hpp"
#include "wsl/wsl_target.hpp"

namespace korvane::testing {

// Polls (real time, briefly) until the condition holds; false after `limit`.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline void make_executable(const std::filesystem::path& path, std::string_view script) {
    write_text(path, script);
    ::chmod(path.c_str(), 0755);
}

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
        stop_connector(*supervisor.runtime);
        EXPECT_TRUE(eventually([&] { return live_threads() == 0; })) << "supervisor threads left";
    }

    std::filesystem::path home() const { return dir / "home"; }
    std::filesystem::path bundle() const { return dir / "resources" / "connector"; }

    void pair(std::optional<std::string> distro = std::nullopt) {
        ConnectorConfig config;
        config.relay_url = "wss://relay.example";
        config.box_id = "box-7";
        config.connector_token = "token-7";
        config.distro = std::move(distro);
        ASSERT_TRUE(save_config(config));
    }

    // The bundle brings its own runtime (a stand-in running the host's node, or any script)
    // and names no Node.js version to install.
    void bundle_with_own_node(
        std::string_view node_script = "#!/bin/sh\nexec /usr/bin/node \"$@\"\n") {
        make_executable(bundle() / "node" / "bin" / "node", node_script);
        write_text(bundle() / "manifest.json",
                   R"({"name": "korvane-connector", "commit": "test-bundle"})");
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

    ConnectorStatus status() { return connector_status(*supervisor.runtime); }

    std::uint32_t live_threads() {
        std::lock_guard lock(supervisor.runtime->mutex);
        return supervisor.runtime->live_threads;
    }

    std::uint64_t generation() {
        std::lock_guard lock(supervisor.runtime->mutex);
        return supervisor.runtime->generation;
    }

    bool reaches(ConnectorState state) {
        return eventually([&] { return status().state == state; });
    }

    // Processes started for this test's emulator (they carry its state folder in their
    // environment), other than this test process.
    std::vector<int> emulated_processes() const {
        const std::string marker = "WSL_EMULATOR_STATE=" + wsl.state_dir().string();
        std::vector<int> found;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const auto name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos ||
                std::stoi(name) == ::getpid()) {
                continue;
            }
            auto environ = read_file(entry.path() / "environ");
            if (!environ) {
                continue;
            }
            std::size_t pos = 0;
            while (pos < environ->size()) {
                const auto end = environ->find('\0', pos);
                if (environ->compare(pos, end - pos, marker) == 0) {
                    found.push_back(std::stoi(name));
                    break;
                }
                if (end == std::string::npos)
                    break;
                pos = end + 1;
            }
        }
        return found;
    }

    std::vector<Clock::Duration> pauses() const {
        return clock.sleeps_of_at_least(std::chrono::seconds(1));
    }

    TempDir dir;
    ScopedEnv env;
    WslEmulator wsl{dir};
    FakeClock clock;
    ConnectorSupervisor supervisor;
};

}  // namespace korvane::testing
