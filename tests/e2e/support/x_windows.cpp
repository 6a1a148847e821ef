/*
 * Answers questions about the X display's windows and sends them requests through Xlib. Each
 * public function opens its own connection through DisplayConnection, which closes it on return,
 * so nothing is kept between calls. shown_windows matches direct children of the root by mapped
 * state, exact width and title. tray_panel finds trayer's panel by its class hint, and the tray
 * functions look two levels below it: at the sockets and at the icons embedded in them.
 */
#include "support/x_windows.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string_view>
#include <vector>

namespace korvane::testing {
namespace {

class DisplayConnection {
  public:
    // XOpenDisplay(nullptr) uses the DISPLAY variable. On failure display_ stays null, and every
    // caller checks get() before using it.
    DisplayConnection() : display_(XOpenDisplay(nullptr)) {}
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;
    ~DisplayConnection() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    Display* get() const { return display_; }

  private:
    Display* display_;
};

// Only direct children of the root count, and the width must match exactly: a 640-pixel window is
// not found when asking for 641.
std::vector<Window> shown_windows(Display* display, const std::string& title, int width) {
    Window root = 0;
    Window parent = 0;
    Window* windows = nullptr;
    unsigned count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &windows, &count);
    std::vector<Window> found;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        char* name = nullptr;
        // Through short-circuiting, a window that is unmapped, of another width or without a name
        // is skipped before XFetchName, so name is freed only when it was fetched.
        if (XGetWindowAttributes(display, windows[i], &attributes) == 0 ||
            attributes.map_state != IsViewable || attributes.width != width ||
            XFetchName(display, windows[i], &name) == 0) {
            continue;
        }
        // The comparison is on the exact title, not a substring.
        if (title == name) {
            found.push_back(windows[i]);
        }
        XFree(name);
    }
    if (windows != nullptr) {
        XFree(windows);
    }
    return found;
}

std::vector<Window> children_of(Display* display, Window window) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) {
        return {};
    }
    // The ids are copied out so the Xlib array can be freed at once; a failed query gives an empty
    // list.
    std::vector<Window> out(children, children + count);
    if (children != nullptr) {
        XFree(children);
    }
    return out;
}

// trayer's panel, the top-level window that embeds the icons.
std::optional<Window> tray_panel(Display* display) {
    for (const Window window : children_of(display, DefaultRootWindow(display))) {
        XClassHint hint{};
        if (XGetClassHint(display, window, &hint) == 0) {
            continue;
        }
        const bool panel = hint.res_class != nullptr &&
                           std::string_view(hint.res_class) == "trayer" &&
                           hint.res_name != nullptr && std::string_view(hint.res_name) == "panel";
        // XGetClassHint allocates both strings, and they are freed whether or not this window is
        // the panel.
        XFree(hint.res_name);
        XFree(hint.res_class);
        if (panel) {
            return window;
        }
    }
    return std::nullopt;
}

}  // namespace

std::size_t shown_window_count(const std::string& title, int width) {
    const DisplayConnection connection;
    // No display counts as zero windows, so window_shown gives false rather than failing.
    return connection.get() == nullptr ? 0 : shown_windows(connection.get(), title, width).size();
}

std::optional<std::string> ask_to_close(const std::string& title, int width) {
    const DisplayConnection connection;
    Display* display = connection.get();
    if (display == nullptr) {
        return "no display";
    }
    const auto windows = shown_windows(display, title, width);
    // Both no match and several matches give a message, for example "2 windows titled Main and 800
    // wide".
    if (windows.size() != 1) {
        return std::to_string(windows.size()) + " windows titled " + title + " and " +
               std::to_string(width) + " wide";
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = windows.front();
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // A WM_PROTOCOLS client message carries the WM_DELETE_WINDOW atom as its first long and the
    // time as its second. It is sent straight to the window with no event mask.
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, windows.front(), False, NoEventMask, &event);
    // The flush sends the event before the connection closes on return.
    XFlush(display);
    return std::nullopt;
}

std::optional<std::size_t> tray_icon_count() {
    const DisplayConnection connection;
    Display* display = connection.get();
    const auto panel = display != nullptr ? tray_panel(display) : std::nullopt;
    if (!panel) {
        return std::nullopt;
    }
    // Each icon is a program's window in a socket of the panel.
    std::size_t count = 0;
    for (const Window socket : children_of(display, *panel)) {
        // A socket with no child window holds no icon and is not counted.
        count += children_of(display, socket).empty() ? 0 : 1;
    }
    return count;
}

bool resize_tray_icons(int size) {
    const DisplayConnection connection;
    Display* display = connection.get();
    const auto panel = display != nullptr ? tray_panel(display) : std::nullopt;
    if (!panel) {
        return false;
    }
    for (const Window socket : children_of(display, *panel)) {
        for (const Window icon : children_of(display, socket)) {
            // Only the icon windows are resized, not their sockets or the panel.
            XResizeWindow(display, icon, static_cast<unsigned>(size), static_cast<unsigned>(size));
        }
    }
    XFlush(display);
    return true;
}

}  // namespace korvane::testing
