// What korvane-desktop costs at rest, beside the least program on its desktop stack
// (least-program/least_program.c), both on one desktop: an X server, a session bus and a
// system tray (run it under tests/e2e/with-desktop; scripts/bench-rest does). The program is
// paired, its connector runs in the WSL emulator's distribution and the mock service plays the
// web service, as in `scripts/run --demo`. Once both have shown their windows for a moment, the
// windows are closed (hidden), the two settle, and then rest. The table gives, per kind of
// process (the program's own, WebKit's web and network processes), RSS, PSS and anonymous
// memory at the end of the rest, the main process's CPU time and wake-ups over the rest, and
// the time from start to the tray icon over STARTS starts (all but the last are ended once
// their icon shows, the program's before it is paired), each with the ratio of the program to
// the least program. A benchmark, not a test: no figure fails it, only a run that cannot be set
// up.
//
//   rest_bench [--settle SECONDS] [--rest SECONDS] [--starts STARTS]   (defaults: 10, 60, 7)

#include <fmt/format.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/accessibility.hpp"
#include "support/desktop_session.hpp"
#include "support/eventually.hpp"
#include "support/mock_service.hpp"
#include "support/webkit_processes.hpp"
#include "support/wsl_emulator.hpp"
#include "support/x_windows.hpp"

#ifndef KORVANE_PROGRAM
#error "KORVANE_PROGRAM must name the program"
#endif
#ifndef LEAST_PROGRAM
#error "LEAST_PROGRAM must name the least program"
#endif

namespace korvane::testing {
namespace {

namespace fs = std::filesystem;
using Seconds = std::chrono::duration<double>;

// The connector's installation and the hand-off come before window app shows.
constexpr auto WINDOWS_WITHIN = std::chrono::seconds(120);
constexpr auto TRAY_POLL = std::chrono::milliseconds(5);
constexpr auto WINDOW_POLL = std::chrono::milliseconds(100);
constexpr auto SHOWN_FOR = std::chrono::seconds(3);
// Window app's width; the least program's window has its size.
constexpr int APP_WINDOW_WIDTH = 1180;

struct Options {
    int settle_seconds = 10;
    int rest_seconds = 60;
    int starts = 7;
};

std::optional<Options> read_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (name == "--settle" && value >= 0) {
            options.settle_seconds = value;
        } else if (name == "--rest" && value > 0) {
            options.rest_seconds = value;
        } else if (name == "--starts" && value > 0) {
            options.starts = value;
        } else {
            return std::nullopt;
        }
    }
    return argc % 2 == 1 ? std::optional(options) : std::nullopt;
}

// Memory in KiB, as /proc/PID/smaps_rollup counts it.
struct Memory {
    long rss = 0;
    long pss = 0;
    long anonymous = 0;
    Memory& operator+=(const Memory& other) {
        rss += other.rss;
        pss += other.pss;
        anonymous += other.anonymous;
        return *this;
    }
};

Memory memory_of(std::uint32_t pid) {
    std::ifstream rollup(fmt::format("/proc/{}/smaps_rollup", pid));
    Memory out;
    for (std::string line; std::getline(rollup, line);) {
        long kib = 0;
        if (std::sscanf(line.c_str(), "Rss: %ld kB", &kib) == 1) {
            out.rss = kib;
        } else if (std::sscanf(line.c_str(), "Pss: %ld kB", &kib) == 1) {
            out.pss = kib;
        } else if (std::sscanf(line.c_str(), "Anonymous: %ld kB", &kib) == 1) {
            out.anonymous = kib;
        }
    }
    return out;
}

struct Processes {
    int count = 0;
    Memory memory;
};

// A program with its WebKit processes (its descendants of those names; the connector's
// processes under wsl.exe are not the program's cost on Windows either).
struct Footprint {
    Processes main;
    Processes web;
    Processes network;
    Processes other_webkit;

    Memory total() const {
        Memory sum = main.memory;
        sum += web.memory;
        sum += network.memory;
        sum += other_webkit.memory;
        return sum;
    }
};

Footprint footprint_of(std::uint32_t pid) {
    Footprint out;
    out.main = {.count = 1, .memory = memory_of(pid)};
    for (const WebKitProcess& process : webkit_processes_of(pid)) {
        Processes& kind = process.kind == WebKitKind::web       ? out.web
                          : process.kind == WebKitKind::network ? out.network
                                                                : out.other_webkit;
        ++kind.count;
        kind.memory += memory_of(process.pid);
    }
    return out;
}

// The CPU time of the process so far, all its threads (those that ended too), in seconds.
double cpu_seconds(std::uint32_t pid) {
    clockid_t clock = 0;
    timespec time{};
    if (::clock_getcpuclockid(static_cast<pid_t>(pid), &clock) != 0 ||
        ::clock_gettime(clock, &time) != 0) {
        fmt::print(stderr, "rest_bench: no CPU time of process {}\n", pid);
        std::exit(1);
    }
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

// How often each thread of the process was switched to so far: a machine's CPU time per
// wake-up differs (on a virtual machine it can be a millisecond), their number does not.
std::map<std::string, long> wake_ups(std::uint32_t pid) {
    std::map<std::string, long> out;
    for (const auto& thread : fs::directory_iterator(fmt::format("/proc/{}/task", pid))) {
        std::ifstream status(thread.path() / "status");
        long& count = out[thread.path().filename().string()];
        for (std::string line; std::getline(status, line);) {
            long switches = 0;
            if (std::sscanf(line.c_str(), "voluntary_ctxt_switches: %ld", &switches) == 1 ||
                std::sscanf(line.c_str(), "nonvoluntary_ctxt_switches: %ld", &switches) == 1) {
                count += switches;
            }
        }
    }
    return out;
}

// Those since `before`, of the threads that run now.
long wake_ups_since(std::uint32_t pid, const std::map<std::string, long>& before) {
    long count = 0;
    for (const auto& [thread, now] : wake_ups(pid)) {
        const auto then = before.find(thread);
        count += now - (then != before.end() ? then->second : 0);
    }
    return count;
}

struct Run {
    Run(std::string name_, fs::path program_, std::vector<std::string> args_ = {})
        : name(std::move(name_)), program(std::move(program_)), args(std::move(args_)) {}

    std::string name;
    fs::path program;
    std::vector<std::string> args;
    Child* child = nullptr;
    std::vector<double> to_tray;  // seconds, one per start
    double cpu_at_rest = 0;
    long wake_ups_at_rest = 0;
    Footprint footprint;

    double median_to_tray() const {
        std::vector<double> sorted = to_tray;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t middle = sorted.size() / 2;
        return sorted.size() % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
    }
    // On a busy machine the other programs only ever add to a start.
    double fastest_to_tray() const { return *std::min_element(to_tray.begin(), to_tray.end()); }
};

// Starts the program and waits for its icon in the tray (one more than before).
void start(DesktopSession& desktop, Run& run) {
    const std::size_t before = tray_icon_count().value_or(0);
    const auto started = std::chrono::steady_clock::now();
    run.child = &desktop.start(run.program, run.args);
    if (!eventually([&] { return tray_icon_count().value_or(0) > before; }, WINDOWS_WITHIN,
                    TRAY_POLL)) {
        fmt::print(stderr, "rest_bench: {} shows no tray icon\n", run.name);
        std::exit(1);
    }
    run.to_tray.push_back(Seconds(std::chrono::steady_clock::now() - started).count());
}

// Ends it as the session does at logging out.
void end(Run& run) {
    (void)::kill(static_cast<pid_t>(run.child->id()), SIGTERM);
    if (!DesktopSession::wait_end(*run.child, WINDOWS_WITHIN)) {
        fmt::print(stderr, "rest_bench: {} does not end\n", run.name);
        std::exit(1);
    }
}

// Closes the program's window once its page shows the words.
void hide_window(const Run& run, const std::string& title, const std::string& words) {
    const int width = APP_WINDOW_WIDTH;
    if (!eventually([&] { return shown_window_count(title, width) == 1; }, WINDOWS_WITHIN,
                    WINDOW_POLL) ||
        !wait_for_words(run.name, words, WINDOWS_WITHIN)) {
        fmt::print(stderr, "rest_bench: no window {} with {} shown\n", title, words);
        std::exit(1);
    }
    // As a person would: the page has been seen, and drawn, before the window goes.
    std::this_thread::sleep_for(SHOWN_FOR);
    const auto problem = ask_to_close(title, width);
    if (problem || !eventually([&] { return shown_window_count(title, width) == 0; },
                               WINDOWS_WITHIN, WINDOW_POLL)) {
        fmt::print(stderr, "rest_bench: window {} not hidden {}\n", title, problem.value_or(""));
        std::exit(1);
    }
}

std::string mib(long kib) {
    return fmt::format("{:.0f} MiB", static_cast<double>(kib) / 1024.0);
}

std::string ratio(double ours, double least) {
    return least > 0 ? fmt::format("{:.2f}", ours / least) : "-";
}

std::string ratio(long ours, long least) {
    return ratio(static_cast<double>(ours), static_cast<double>(least));
}

void print_row(const std::string& what, const std::string& ours, const std::string& least,
               const std::string& quotient) {
    fmt::print("| {} | {} | {} | {} |\n", what, ours, least, quotient);
}

void print_memory_rows(const std::string& what, const Processes& ours, const Processes& least) {
    const std::string kind = fmt::format("{} ({} / {})", what, ours.count, least.count);
    const std::array<std::pair<const char*, long Memory::*>, 3> measures{{
        {"RSS", &Memory::rss},
        {"PSS", &Memory::pss},
        {"anonymous", &Memory::anonymous},
    }};
    for (const auto& [measure, field] : measures) {
        print_row(fmt::format("{}: {}", kind, measure), mib(ours.memory.*field),
                  mib(least.memory.*field), ratio(ours.memory.*field, least.memory.*field));
    }
}

void print_table(const Run& ours, const Run& least, const Options& options) {
    const Memory our_total = ours.footprint.total();
    const Memory least_total = least.footprint.total();
    fmt::print("| at rest ({} s to settle, then {} s) | {} | {} | ratio |\n|---|---|---|---|\n",
               options.settle_seconds, options.rest_seconds, ours.name, least.name);
    print_row("total PSS, program + its WebKit processes", mib(our_total.pss), mib(least_total.pss),
              ratio(our_total.pss, least_total.pss));
    print_row("total RSS", mib(our_total.rss), mib(least_total.rss),
              ratio(our_total.rss, least_total.rss));
    print_row("total anonymous", mib(our_total.anonymous), mib(least_total.anonymous),
              ratio(our_total.anonymous, least_total.anonymous));
    print_memory_rows("main process", ours.footprint.main, least.footprint.main);
    print_memory_rows("web processes", ours.footprint.web, least.footprint.web);
    print_memory_rows("network processes", ours.footprint.network, least.footprint.network);
    if (ours.footprint.other_webkit.count + least.footprint.other_webkit.count > 0) {
        print_memory_rows("other WebKit processes", ours.footprint.other_webkit,
                          least.footprint.other_webkit);
    }
    const double core_share = 100.0 / options.rest_seconds;
    print_row(fmt::format("CPU over {} s, main process", options.rest_seconds),
              fmt::format("{:.0f} ms ({:.3f} % of a core)", ours.cpu_at_rest * 1000,
                          ours.cpu_at_rest * core_share),
              fmt::format("{:.0f} ms ({:.3f} % of a core)", least.cpu_at_rest * 1000,
                          least.cpu_at_rest * core_share),
              ratio(ours.cpu_at_rest, least.cpu_at_rest));
    print_row(fmt::format("wake-ups over {} s, main process", options.rest_seconds),
              fmt::format("{}", ours.wake_ups_at_rest), fmt::format("{}", least.wake_ups_at_rest),
              ratio(ours.wake_ups_at_rest, least.wake_ups_at_rest));
    print_row(fmt::format("start to tray icon (median of {})", options.starts),
              fmt::format("{:.2f} s", ours.median_to_tray()),
              fmt::format("{:.2f} s", least.median_to_tray()),
              ratio(ours.median_to_tray(), least.median_to_tray()));
    print_row(fmt::format("start to tray icon (fastest of {})", options.starts),
              fmt::format("{:.2f} s", ours.fastest_to_tray()),
              fmt::format("{:.2f} s", least.fastest_to_tray()),
              ratio(ours.fastest_to_tray(), least.fastest_to_tray()));
}

int bench(const Options& options) {
    DesktopSession desktop;
    WslEmulator wsl{desktop.dir};
    wsl.add_distro("Ubuntu");
    const std::string node = nlohmann::json::parse(
        read_text(fs::path(KORVANE_SOURCE_DIR) / "resources/connector/manifest.json"))["node"];
    make_node_release(desktop.dir / "node-dist", node);
    const MockService service({.node_dist = desktop.dir / "node-dist"});
    write_curl_redirect(wsl.bin_dir("Ubuntu"), "https://nodejs.org", service.url());
    const fs::path config = desktop.home() / ".korvane" / "config.json";
    // Not paired yet, but with the mock service as the web service, as in the demo.
    nlohmann::json stored = {
        {"relayUrl", ""}, {"boxId", ""}, {"connectorToken", ""}, {"webUrl", service.url()}};
    write_text(config, stored.dump());

    if (!eventually([] { return tray_icon_count().has_value(); }, WINDOWS_WITHIN, WINDOW_POLL)) {
        fmt::print(stderr, "rest_bench: no system tray\n");
        return 1;
    }
    // The accessibility bus starts with the first program that asks for it: before both.
    (void)run_to_end({.program = "dbus-send",
                      .args = {"--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                               "org.a11y.Bus.GetAddress"}});

    Run least("least-program", LEAST_PROGRAM,
              {(fs::path(KORVANE_SOURCE_DIR) / "icons" / "tray.png").string()});
    Run ours("korvane-desktop", KORVANE_PROGRAM);
    for (int round = 1; round < options.starts; ++round) {
        for (Run* run : {&least, &ours}) {
            start(desktop, *run);
            const auto helpers = webkit_processes_of(run->child->id());
            end(*run);
            // Its WebKit processes end after it: not while the next one starts.
            (void)eventually([&] {
                return std::none_of(helpers.begin(), helpers.end(), [](const WebKitProcess& p) {
                    return fs::exists(fmt::format("/proc/{}", p.pid));
                });
            });
        }
    }

    stored.update({{"relayUrl", "wss://relay.example/connect"},
                   {"boxId", "box-0a1b2c3d"},
                   {"connectorToken", "token-0815"}});
    write_text(config, stored.dump());
    start(desktop, least);
    start(desktop, ours);
    hide_window(least, "least program", "One window, one web view, one tray icon.");
    hide_window(ours, "korvane", "Anmelden");  // the service's unlock page
    if (wsl.connector_processes().size() != 1) {
        fmt::print(stderr, "rest_bench: the connector does not run\n");
        return 1;
    }

    std::this_thread::sleep_for(std::chrono::seconds(options.settle_seconds));
    std::map<const Run*, std::map<std::string, long>> switched;
    for (Run* run : {&least, &ours}) {
        run->cpu_at_rest = -cpu_seconds(run->child->id());
        switched[run] = wake_ups(run->child->id());
    }
    std::this_thread::sleep_for(std::chrono::seconds(options.rest_seconds));
    for (Run* run : {&least, &ours}) {
        run->cpu_at_rest += cpu_seconds(run->child->id());
        run->wake_ups_at_rest = wake_ups_since(run->child->id(), switched[run]);
    }
    least.footprint = footprint_of(least.child->id());
    ours.footprint = footprint_of(ours.child->id());

    print_table(ours, least, options);
    end(ours);
    end(least);
    wsl.kill_processes();
    return 0;
}

}  // namespace
}  // namespace korvane::testing

int main(int argc, char** argv) {
    const auto options = korvane::testing::read_options(argc, argv);
    if (!options) {
        std::fputs("usage: rest_bench [--settle SECONDS] [--rest SECONDS] [--starts STARTS]\n",
                   stderr);
        return 2;
    }
    try {
        return korvane::testing::bench(*options);
    } catch (const std::exception& error) {  // a process that ended while it was read, say
        std::fprintf(stderr, "rest_bench: %s\n", error.what());
        return 1;
    }
}
