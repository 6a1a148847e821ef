#pragma once
// How a window with a web view is made.

#include <functional>
#include <optional>
#include <string>

#include "framework/image.hpp"
#include "url/url.hpp"

namespace korvane::framework {

struct LogicalSize {
    double width = 0;
    double height = 0;
    bool operator==(const LogicalSize&) const = default;
};

// What the web view loads first: a file of the local page ("index.html") or an address.
struct WindowUrl {
    static WindowUrl local(std::string path) { return WindowUrl{std::move(path), std::nullopt}; }
    static WindowUrl external(url::Url address) { return WindowUrl{{}, std::move(address)}; }

    bool is_local() const { return !external_address; }
    // The address the web view is given: "app://localhost/PATH" or the external one.
    std::string address() const;

    std::string local_path;
    std::optional<url::Url> external_address;
};

// Called on the main thread before every navigation of the web view's top document, the first
// load and the program's own navigations included: true lets it go on.
using NavigationHandler = std::function<bool(const url::Url&)>;
// Called on the main thread when a page asks for a new window. The framework never opens one:
// the handler decides what, if anything, happens with the address instead.
using NewWindowHandler = std::function<void(const url::Url&)>;

struct WindowSettings {
    std::string label;
    WindowUrl url = WindowUrl::local("index.html");
    std::string title;
    LogicalSize inner_size{800, 600};
    std::optional<LogicalSize> min_inner_size;
    bool resizable = true;
    bool visible = true;
    // A window made hidden makes its web view and loads its page when it is first shown (or
    // sent somewhere): until then it costs the web engine nothing. Events for the page
    // meanwhile are kept (the last of each) and handed over when the page listens to them.
    bool load_when_shown = false;
    bool centered = false;
    std::optional<Image> icon;
    // Runs in the top document only, at its start, after the framework's own page scripts.
    std::optional<std::string> initialization_script;
    // http or socks5; any other scheme makes the creation fail.
    std::optional<url::Url> proxy;
    NavigationHandler on_navigation;
    NewWindowHandler on_new_window;
    // Whether files dropped on the web view reach the framework's drop handling.
    bool file_drop_enabled = true;
};

}  // namespace korvane::framework
