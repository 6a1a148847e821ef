// The status record as get_status assembles it every 3 seconds: with a 5 MiB connector.log
// (the size at which it is rotated) and a cached WSL target. Compare with the time `cat` takes
// to read the same file: the tail is read from the log's start, so that is the floor.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "config_store/config_file.hpp"
#include "config_store/connector_log.hpp"
#include "config_store/home.hpp"
#include "framework/headless/headless_backend.hpp"
#include "shell/app_entry.hpp"
#include "shell/app_state.hpp"
#include "shell/log_tail.hpp"
#include "shell/status_report.hpp"
#include "support/manual_clock.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/wsl_emulator.hpp"
#include "wsl/wsl_target.hpp"

namespace korvane {
namespace {

using namespace korvane::testing;

// Lines as the connector writes them, with a few that are not ASCII.
void write_log(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    std::uintmax_t written = 0;
    for (int i = 0; written < LOG_ROTATE_BYTES; ++i) {
        const std::string line =
            i % 50 == 0 ? fmt::format(
                              "[connector] {} Verbindung zum Relay getrennt \xE2\x80\x93 neuer "
                              "Versuch in 5 s\n",
                              i)
                        : fmt::format(
                              "[connector] {} relay frame ok, box box-7, {} bytes, "
                              "latency {} ms\n",
                              i, 512 + i % 977, i % 83);
        out << line;
        written += line.size();
    }
}

// A machine with a paired configuration, WSL with Ubuntu and the 5 MiB log, and the program
// built on the headless backend (its loop does not need to run for the record).
struct Machine {
    TempDir dir;
    ScopedEnv env;
    WslEmulator wsl{dir};
    ManualClockScope clock;  // stands still: the cached target stays fresh
    std::optional<framework::App> app;

    Machine() {
        env.set("KORVANE_HOME", (dir / "home").string());
        env.set("HOME", (dir / "user").string());
        env.set("XDG_CONFIG_HOME", (dir / "user" / ".config").string());
        env.set("XDG_DATA_HOME", (dir / "user" / ".local" / "share").string());
        wsl.add_distro("Ubuntu", "anna");
        ConnectorConfig config;
        config.relay_url = "wss://relay.example";
        config.box_id = "box-7";
        config.connector_token = "token-7";
        config.proxy_url = "http://proxy.example:3128";
        if (!save_config(config)) {
            std::abort();
        }
        write_log(connector_log_path());
        auto built = app_builder({"korvane-desktop"})
                         .build(compiled_context({}),
                                std::make_unique<framework::headless::HeadlessBackend>());
        if (!built) {
            std::fprintf(stderr, "%s\n", built.error().c_str());
            std::abort();
        }
        app.emplace(std::move(*built));
        app->handle().manage(std::make_shared<AppState>(ConnectorSupervisor{}));
        clear_wsl_target_cache();
        if (!current_wsl_target()) {
            std::abort();
        }
    }
};

Machine& machine() {
    static Machine one;
    return one;
}

void BM_StatusRecord(benchmark::State& state) {
    const framework::AppHandle app = machine().app->handle();
    AppState& shared = app.state<AppState>();
    for (auto _ : state) {
        benchmark::DoNotOptimize(status_report_json(assemble_status_report(app, shared)).dump());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(LOG_ROTATE_BYTES));
}
BENCHMARK(BM_StatusRecord)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly();

void BM_LogTail(benchmark::State& state) {
    const std::filesystem::path log = (machine(), connector_log_path());
    for (auto _ : state) {
        benchmark::DoNotOptimize(read_log_tail(log));
    }
}
BENCHMARK(BM_LogTail)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly();

}  // namespace
}  // namespace korvane
