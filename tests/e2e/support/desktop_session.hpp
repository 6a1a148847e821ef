#pragma once
// A person's desktop session for one test, on the display and session bus the test program
// runs under (tests/e2e/with-desktop): an empty home folder with its XDG folders, a system
// tray (trayer), and a default web browser, mail program and file-share browser (smb) that
// only write down what they were asked to open. Programs started through the session are ended with
// it.

#include <chrono>
#include <filesystem>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace korvane::testing {

// The bound of every wait for something a person would see.
inline constexpr std::chrono::seconds SHOWN_WITHIN{30};

class DesktopSession {
  public:
    DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;
    ~DesktopSession();

    std::filesystem::path home() const { return dir / "home"; }

    // Starts the program with the arguments (in `cwd` when given); its output goes to the
    // test's log, its standard error to the end of the file `errors` when one is given.
    Child& start(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::optional<std::filesystem::path>& cwd = std::nullopt,
                 const std::optional<std::filesystem::path>& errors = std::nullopt);
    // Waits until the process ends; none when it is still running after `limit`.
    static std::optional<ExitStatus> wait_end(Child& child, std::chrono::milliseconds limit);
    // Kills the started programs that still run (the session does so when it ends).
    void kill_programs();

    // What the default browser or mail program was asked to open, oldest first.
    std::vector<std::string> opened() const;
    // The PULSE_PROP_ variables those programs were started with (NAME=VALUE lines).
    std::string opened_with_sound_properties() const;
    // Types into the window with the title, as a person at the keyboard: `keys` alternates
    // text to type and key names ("Tab", "Return"), starting with text.
    void type_into(const std::string& title, const std::vector<std::string>& keys) const;
    // Clicks the one icon in the system tray.
    void click_tray_icon() const;
    // Closes the shown window with the title and width as the window manager does when the
    // person clicks its close button: the program gets the request and decides.
    void close_window(const std::string& title, int width) const;
    // Whether a window with the title and width is on the screen.
    bool window_shown(const std::string& title, int width) const;
    // The whole screen as a PNG file.
    void screenshot(const std::filesystem::path& file) const;

    TempDir dir;
    ScopedEnv env;

  private:
    std::optional<Child> tray_;
    std::list<Child> programs_;  // a list: start() hands out references
};

// A web peer of tests/e2e/support/web_peers.mjs on 127.0.0.1: the site or the proxy.
class WebPeer {
  public:
    static WebPeer site(const TempDir& dir);
    static WebPeer proxy(const TempDir& dir, const std::string& user, const std::string& password);
    WebPeer(WebPeer&&) = default;
    ~WebPeer();

    std::uint16_t port() const { return port_; }
    std::string url(const std::string& path) const;
    // What it recorded so far (JSON text).
    std::string requests() const;

    struct Started {
        Child child;
        std::uint16_t port;
    };

  private:
    explicit WebPeer(Started started) : child_(std::move(started.child)), port_(started.port) {}
    std::optional<Child> child_;
    std::uint16_t port_;
};

}  // namespace korvane::testing
