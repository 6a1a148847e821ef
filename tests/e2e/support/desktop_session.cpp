/*
 * Sets up a private desktop session for one end-to-end test, plus the helper processes it needs.
 * The constructor points HOME and the XDG variables into the session's temporary folder. It
 * installs a shell script as the handler for http, https, mailto and smb, and starts trayer as the
 * system tray. start keeps every program the test launches, and the destructor ends any that still
 * run before the tray. opened and opened_with_sound_properties read back the files the handler
 * appends to. Window and tray actions go through xdotool, the import command and the x_windows
 * helpers. WebPeer runs a Node script and reads its port from a file whose path it passes to that
 * script.
 */
#include "support/desktop_session.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <thread>

#include "platform/file_handle.hpp"
#include "support/x_windows.hpp"

#ifndef E2E_SUPPORT_DIR
#error "E2E_SUPPORT_DIR must name tests/e2e/support"
#endif

namespace korvane::testing {
namespace fs = std::filesystem;
namespace {

// The interval of every polling loop here: wait_end and the wait for a web peer's port file.
constexpr auto POLL = std::chrono::milliseconds(50);

// The handler every address goes to: it appends the sound server's stream properties it was
// started with to RECORD.env (read from /proc: the shell itself drops variables whose names
// hold a "."), then what it was given to RECORD.
void install_recording_handler(const fs::path& home, const fs::path& record) {
    const fs::path script = home / ".local/bin/record-open";
    write_text(
        script,
        fmt::format(
            "#!/bin/sh\ntr '\\0' '\\n' < /proc/$$/environ | grep '^PULSE_PROP_' >> '{0}.env'\n"
            "printf '%s\\n' \"$@\" >> '{0}'\n",
            record.string()));
    // owner_all gives read, write and execute to the owner only; without execute the desktop entry
    // could not run the script.
    fs::permissions(script, fs::perms::owner_all);
    // The desktop entry names the script as the handler for four URL schemes; %u passes the single
    // URL to open as its argument.
    write_text(home / ".local/share/applications/record-open.desktop",
               fmt::format("[Desktop Entry]\nType=Application\nName=Aufzeichner\n"
                           "Exec={} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;"
                           "x-scheme-handler/mailto;x-scheme-handler/smb;\n",
                           script.string()));
    // This default-applications file makes that entry the handler for the same four schemes. It is
    // written under home because the constructor sets XDG_CONFIG_HOME and XDG_DATA_HOME there
    // before calling this.
    write_text(home / ".config/mimeapps.list",
               "[Default Applications]\n"
               "x-scheme-handler/http=record-open.desktop\n"
               "x-scheme-handler/https=record-open.desktop\n"
               "x-scheme-handler/mailto=record-open.desktop\n"
               "x-scheme-handler/smb=record-open.desktop\n");
}

// Runs argv[0] with the rest as its arguments and returns its standard output. When the command
// could not run or exited unsuccessfully, it returns an empty string, which callers treat as
// nothing found. argv must not be empty.
std::string run_output(const std::vector<std::string>& argv) {
    Command command{.program = argv.front(),
                    .args = std::vector<std::string>(argv.begin() + 1, argv.end())};
    auto output = run_to_end(std::move(command));
    return output && output->status.success() ? output->out : std::string();
}

}  // namespace

DesktopSession::DesktopSession() {
    const fs::path runtime = dir / "runtime";
    fs::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    env.set("HOME", home().string());
    env.set("XDG_CONFIG_HOME", (home() / ".config").string());
    env.set("XDG_DATA_HOME", (home() / ".local/share").string());
    env.set("XDG_CACHE_HOME", (home() / ".cache").string());
    fs::create_directories(home() / ".cache");
    env.set("XDG_RUNTIME_DIR", runtime.string());
    // The record file sits beside home in the session folder, not inside it.
    install_recording_handler(home(), dir / "opened.txt");
    auto tray = spawn(
        Command{.program = "trayer",
                .args = {"--edge", "bottom", "--align", "right", "--widthtype", "request",
                         "--height", "32", "--SetDockType", "true", "--transparent", "false"}});
    // A failed trayer start is not an error here: the session then has no tray, and
    // click_tray_icon fails its assertion later.
    if (tray) {
        tray_ = std::move(*tray);
    }
}

DesktopSession::~DesktopSession() {
    // After this body the members are destroyed in reverse order: programs_ and tray_, then env,
    // then dir. The temporary folder therefore outlives every process.
    kill_programs();
    if (tray_) {
        (void)tray_->terminate(1);
        (void)tray_->wait();
    }
}

void DesktopSession::kill_programs() {
    for (Child& child : programs_) {
        // A zero limit makes wait_end a single check. Only children still running are terminated
        // and reaped; ended ones stay in the list.
        if (!wait_end(child, std::chrono::milliseconds(0))) {
            (void)child.terminate(1);
            (void)child.wait();
        }
    }
}

Child& DesktopSession::start(const fs::path& program, const std::vector<std::string>& args,
                             const std::optional<fs::path>& cwd,
                             const std::optional<fs::path>& errors) {
    Command command{.program = program, .args = args};
    // With a cwd, the program runs through env -C and becomes an argument itself: start("app",
    // {"-v"}, "/tmp") runs env -C /tmp app -v.
    if (cwd) {
        command.program = "env";
        command.args = {"-C", cwd->string(), program.string()};
        command.args.insert(command.args.end(), args.begin(), args.end());
    }
    if (errors) {
        auto file = FileHandle::open_append(*errors);
        if (!file) {
            ADD_FAILURE() << *errors << ": " << file.error().text();
            // The method aborts here because it must return a reference, and on failure there is
            // none to return.
            std::abort();
        }
        // Standard error is appended, so several programs can share one errors file without
        // truncating it.
        command.error = Stdio::file(std::move(*file));
    }
    auto child = spawn(std::move(command));
    if (!child) {
        ADD_FAILURE() << program << ": " << child.error().text();
        std::abort();
    }
    // programs_ is a list, so the returned reference stays valid when later calls append.
    programs_.push_back(std::move(*child));
    return programs_.back();
}

std::optional<ExitStatus> DesktopSession::wait_end(Child& child, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        auto status = child.try_wait();
        // The outer check is for an error and the inner one for whether the child has ended; both
        // an error and a running child keep the loop polling. The check comes before the deadline,
        // so a zero limit still checks once.
        if (status && *status) {
            return **status;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(POLL);
    }
}

std::vector<std::string> DesktopSession::opened() const {
    std::istringstream lines(read_text(dir / "opened.txt"));
    std::vector<std::string> out;
    // Each line the handler appended is one argument it received, so the list is oldest first.
    for (std::string line; std::getline(lines, line);) {
        out.push_back(line);
    }
    return out;
}

std::string DesktopSession::opened_with_sound_properties() const {
    return read_text(dir / "opened.txt.env");
}

void DesktopSession::click_tray_icon() const {
    // trayer's panel is its largest window; it holds the one icon, which fills it.
    std::istringstream windows(run_output({"xdotool", "search", "--class", "trayer"}));
    std::string best;
    int best_area = 0;
    for (std::string id; std::getline(windows, id);) {
        std::istringstream geometry(run_output({"xdotool", "getwindowgeometry", "--shell", id}));
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        for (std::string line; std::getline(geometry, line);) {
            // Each line is tried against all four patterns, and only the one whose prefix matches
            // assigns its value.
            std::sscanf(line.c_str(), "X=%d", &x);
            std::sscanf(line.c_str(), "Y=%d", &y);
            std::sscanf(line.c_str(), "WIDTH=%d", &width);
            std::sscanf(line.c_str(), "HEIGHT=%d", &height);
        }
        // The largest window wins. With X=100, Y=200, WIDTH=40 and HEIGHT=32, its centre "120 216"
        // becomes the click point. A window whose geometry did not parse has area 0 and is never
        // chosen.
        if (width * height > best_area) {
            best_area = width * height;
            best = fmt::format("{} {}", x + width / 2, y + height / 2);
        }
    }
    ASSERT_FALSE(best.empty()) << "no tray on the screen";
    // best holds "x y"; it is split at the space into the two mousemove arguments.
    const auto at = best.find(' ');
    run_output({"xdotool", "mousemove", best.substr(0, at), best.substr(at + 1), "click", "1"});
}

bool DesktopSession::window_shown(const std::string& title, int width) const {
    return shown_window_count(title, width) > 0;
}

void DesktopSession::close_window(const std::string& title, int width) const {
    // ask_to_close returns a message only on failure; ASSERT_FALSE reports it and returns from
    // this method.
    const auto problem = ask_to_close(title, width);
    ASSERT_FALSE(problem) << *problem;
}

void DesktopSession::type_into(const std::string& title,
                               const std::vector<std::string>& keys) const {
    std::istringstream windows(run_output({"xdotool", "search", "--onlyvisible", "--name", title}));
    std::string window;
    // Only the first window id listed is used.
    std::getline(windows, window);
    ASSERT_FALSE(window.empty()) << "no window " << title;
    run_output({"xdotool", "windowfocus", "--sync", window});
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Even indices are typed as text and odd ones sent as key names: {"hi", "Tab", "there"}
        // types hi, presses Tab, then types there.
        run_output({"xdotool", i % 2 == 0 ? "type" : "key", "--window", window, keys[i]});
    }
}

void DesktopSession::screenshot(const fs::path& file) const {
    fs::create_directories(file.parent_path());
    run_output({"import", "-window", "root", file.string()});
}

// --- web peers -----------------------------------------------------------------------------

namespace {

constexpr auto PEER_START = std::chrono::seconds(15);

// The script path goes first and the port file third, so {"proxy", u, p} runs web_peers.mjs proxy
// PORTFILE u p. The function then waits up to PEER_START for the file to appear and parses its
// contents as the port.
WebPeer::Started start_peer(const fs::path& port_file, std::vector<std::string> args) {
    args.insert(args.begin(), fs::path(E2E_SUPPORT_DIR "/web_peers.mjs").string());
    args.insert(args.begin() + 2, port_file.string());
    auto child = spawn(Command{.program = "node", .args = std::move(args)});
    if (!child) {
        ADD_FAILURE() << "node: " << child.error().text();
        std::abort();
    }
    const auto deadline = std::chrono::steady_clock::now() + PEER_START;
    while (!fs::exists(port_file)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ADD_FAILURE() << "web peer without a port after " << PEER_START.count() << " s";
            std::abort();
        }
        std::this_thread::sleep_for(POLL);
    }
    return {std::move(*child), static_cast<std::uint16_t>(std::stoi(read_text(port_file)))};
}

}  // namespace

WebPeer WebPeer::site(const TempDir& dir) {
    // Each kind of peer has its own port file, so a site and a proxy can share one TempDir.
    return WebPeer(start_peer(dir / "site.port", {"site"}));
}

WebPeer WebPeer::proxy(const TempDir& dir, const std::string& user, const std::string& password) {
    return WebPeer(start_peer(dir / "proxy.port", {"proxy", user, password}));
}

WebPeer::~WebPeer() {
    if (child_) {
        (void)child_->terminate(1);
        (void)child_->wait();
    }
}

std::string WebPeer::url(const std::string& path) const {
    return fmt::format("http://127.0.0.1:{}{}", port_, path);
}

std::string WebPeer::requests() const {
    // --noproxy "*" keeps curl from sending this request through a proxy set in the environment.
    return run_output({"curl", "-s", "--noproxy", "*", url("/__requests")});
}

}  // namespace korvane::testing
