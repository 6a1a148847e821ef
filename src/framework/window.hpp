#pragma once
// A handle of a window with its web view, found by its label. Usable from any thread: each
// operation is carried out by the main thread, and a caller on another thread waits for it.
// Every operation reports success or the framework's error text (for example when the window
// is gone).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/result.hpp"
#include "url/url.hpp"

namespace korvane::framework {

class AppCore;

// A window's outer position and inner size in logical pixels.
struct WindowGeometry {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const WindowGeometry&) const = default;
};

// A request for credentials that the web view received.
struct AuthRequest {
    bool for_proxy = false;  // from the proxy the window goes through, not from a web server
    std::string host;
    std::uint16_t port = 0;
    std::string realm;
};

struct Credentials {
    std::string username;
    std::string password;
    bool operator==(const Credentials&) const = default;
};

// Answers the web view's requests for credentials; nothing leaves the request to the web
// view's own handling. Called on the main thread.
using AuthHandler = std::function<std::optional<Credentials>(const AuthRequest&)>;

class Window {
  public:
    Window(std::shared_ptr<AppCore> core, std::string label)
        : core_(std::move(core)), label_(std::move(label)) {}

    const std::string& label() const { return label_; }

    Result<void> hide() const;
    Result<void> show() const;
    Result<void> unminimize() const;
    Result<void> set_focus() const;
    // Destroys the window at once, without a close request.
    Result<void> destroy() const;
    // The web view's current address.
    Result<std::string> url() const;
    // Loads the address; the window's navigation handler decides about it as about any other.
    Result<void> navigate(const url::Url& address) const;
    // Outer position and inner size (for the window-state plugin).
    Result<WindowGeometry> geometry() const;
    // Installs the handler of the web view's credential requests (one per window; a second
    // replaces the first).
    Result<void> on_authentication(AuthHandler handler) const;

  private:
    std::shared_ptr<AppCore> core_;
    std::string label_;
};

}  // namespace korvane::framework
