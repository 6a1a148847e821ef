#include "support/wsl_emulator.hpp"

#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

#include "platform/files.hpp"
#include "support/wsl-emulator/state.hpp"

#ifndef WSL_EMULATOR_PATH
#error "WSL_EMULATOR_PATH must name the built emulator (target wsl_emulator)"
#endif

namespace korvane::testing {
namespace fs = std::filesystem;
namespace emu = korvane::wsl_emulator;

namespace {

// Whether an entry of a /proc list of texts, each ended by a zero byte, satisfies `test`.
bool any_entry(std::string_view list, const std::function<bool(std::string_view)>& test) {
    for (std::size_t at = 0; at < list.size();) {
        const auto end = std::min(list.find('\0', at), list.size());
        if (test(list.substr(at, end - at))) {
            return true;
        }
        at = end + 1;
    }
    return false;
}

[[noreturn]] void give_up(const std::string& reason) {
    std::fprintf(stderr, "WslEmulator: %s\n", reason.c_str());
    std::abort();
}

// The first `name` on PATH, or nothing.
std::optional<fs::path> find_on_path(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const fs::path candidate = fs::path(rest.substr(0, colon)) / name;
        std::error_code ignored;
        if (!candidate.parent_path().empty() && fs::is_regular_file(candidate, ignored) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        if (colon == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

// The lines of a text, each without its LF; an empty line stays (for invocations it means a
// start without arguments).
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        lines.emplace_back(rest.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace

WslEmulator::WslEmulator(const TempDir& root)
    : system_root_(root / "Windows"), state_(root / "wsl-state") {
    const fs::path system32 = system_root_ / "System32";
    fs::create_directories(system32);
    fs::create_directories(state_);
    fs::create_symlink(WSL_EMULATOR_PATH, system32 / "wsl.exe");
    // Without curl on PATH, curl.exe stays missing, as on a Windows without it.
    if (const auto curl = find_on_path("curl")) {
        fs::create_symlink(*curl, system32 / "curl.exe");
    }
    env_.set("SystemRoot", system_root_.string());
    env_.set(emu::STATE_VARIABLE, state_.string());
}

fs::path WslEmulator::wsl_exe() const {
    return system_root_ / "System32" / "wsl.exe";
}

void WslEmulator::add_distro(std::string_view name, std::string_view default_user) {
    for (const std::string& known : listed()) {
        if (known == name) {
            give_up(fmt::format("distribution {} is already registered", name));
        }
    }
    const fs::path root = distro_root(name);
    for (const char* folder : {"root", "home", "opt"}) {
        fs::create_directories(root / folder);
    }
    std::string names = read_text(state_ / emu::DISTROS_FILE);
    names += std::string(name) + '\n';
    write_text(state_ / emu::DISTROS_FILE, names);
    set_default_user(name, default_user);
}

void WslEmulator::add_user(std::string_view distro, std::string_view user) {
    fs::create_directories(home_of(distro, user));
}

void WslEmulator::set_default_user(std::string_view distro, std::string_view user) {
    add_user(distro, user);
    write_text(state_ / emu::DISTROS_DIR / distro / emu::DEFAULT_USER_FILE,
               std::string(user) + '\n');
}

fs::path WslEmulator::distro_root(std::string_view distro) const {
    return state_ / emu::DISTROS_DIR / distro / emu::ROOTFS_DIR;
}

fs::path WslEmulator::home_of(std::string_view distro, std::string_view user) const {
    return user == "root" ? distro_root(distro) / "root" : distro_root(distro) / "home" / user;
}

fs::path WslEmulator::bin_dir(std::string_view distro) const {
    fs::path bin = state_ / emu::DISTROS_DIR / distro / emu::BIN_DIR;
    fs::create_directories(bin);
    return bin;
}

void WslEmulator::remove_wsl_exe() {
    fs::remove(wsl_exe());
}

void WslEmulator::hang_listing() {
    write_text(state_ / emu::FAULTS_DIR / emu::FAULT_LIST_HANG, "");
}

void WslEmulator::list_bytes(std::string_view raw) {
    write_text(state_ / emu::FAULTS_DIR / emu::FAULT_LIST_BYTES, raw);
}

void WslEmulator::fail_listing_on_stderr(std::string_view message) {
    write_text(state_ / emu::FAULTS_DIR / emu::FAULT_LIST_STDERR, message);
}

void WslEmulator::fail_listing_on_stdout(std::string_view message) {
    write_text(state_ / emu::FAULTS_DIR / emu::FAULT_LIST_STDOUT, message);
}

void WslEmulator::fail_import(std::string_view message) {
    write_text(state_ / emu::FAULTS_DIR / emu::FAULT_IMPORT, message);
}

void WslEmulator::hang_import() {
    write_text(state_ / emu::FAULTS_DIR / emu::FAULT_IMPORT_HANG, "");
}

void WslEmulator::detach_programs() {
    write_text(state_ / emu::FAULTS_DIR / emu::FAULT_EXEC_DETACHED, "");
}

void WslEmulator::hold_runs_with(std::string_view text) {
    write_text(state_ / emu::FAULTS_DIR / emu::FAULT_GATE, text);
}

void WslEmulator::release_gate() {
    fs::remove(state_ / emu::FAULTS_DIR / emu::FAULT_GATE);
}

void WslEmulator::clear_faults() {
    fs::remove_all(state_ / emu::FAULTS_DIR);
}

std::size_t WslEmulator::invocations() const {
    const std::string text = read_text(state_ / emu::INVOCATIONS_FILE);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::vector<std::vector<std::string>> WslEmulator::invocation_args() const {
    std::vector<std::vector<std::string>> calls;
    for (const std::string& line : lines_of(read_text(state_ / emu::INVOCATIONS_FILE))) {
        auto args = emu::decode_invocation(line);
        if (!args) {
            give_up(fmt::format("unreadable invocation line: {}", line));
        }
        calls.push_back(std::move(*args));
    }
    return calls;
}

std::vector<std::string> WslEmulator::listed() const {
    std::vector<std::string> names = lines_of(read_text(state_ / emu::DISTROS_FILE));
    std::erase(names, std::string());
    return names;
}

std::vector<int> WslEmulator::processes() const {
    const std::string marker = std::string(emu::STATE_VARIABLE) + "=" + state_.string();
    std::vector<int> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(name) == ::getpid()) {
            continue;
        }
        const auto environment = read_file(entry.path() / "environ");
        if (environment && any_entry(*environment, [&](std::string_view variable) {
                return variable == marker;
            })) {
            found.push_back(std::stoi(name));
        }
    }
    return found;
}

std::vector<int> WslEmulator::connector_processes() const {
    std::vector<int> found;
    for (const int pid : processes()) {
        const auto line = read_file(fmt::format("/proc/{}/cmdline", pid));
        if (line && any_entry(*line, [](std::string_view argument) {
                return argument.ends_with("/connector.mjs");
            })) {
            found.push_back(pid);
        }
    }
    return found;
}

void WslEmulator::kill_processes() const {
    for (const int pid : processes()) {
        ::kill(pid, SIGKILL);
    }
}

}  // namespace korvane::testing
