#pragma once
// What window `app` may show: the service's host only. Addresses elsewhere, and every request
// for a new window, go to the system's default handler, and only for schemes it can be trusted
// with. A visit to the web application's "/network-blocked" page sends the window through the
// unlock page again with a fresh ticket of the connector.

#include <array>
#include <string_view>

#include "config/app_context.hpp"
#include "framework/app_handle.hpp"
#include "url/url.hpp"

namespace korvane {

inline constexpr std::string_view NETWORK_BLOCKED_PATH = "/network-blocked";
inline constexpr int REUNLOCK_MIN_INTERVAL_SECS = 60;

// The schemes handed to the system's default handler. The addresses come from remote pages,
// and the opener starts whatever program claims a scheme: file, smb or an installed program's
// own scheme would let a page start programs on this machine.
inline constexpr std::array<std::string_view, 5> EXTERNAL_SCHEMES = {"http", "https", "mailto",
                                                                     "tel", DEEP_LINK_SCHEME};

enum class NavigationVerdict {
    allow,
    allow_and_reunlock,  // the service's "/network-blocked" page
    open_elsewhere,      // another host: denied here, handed to the default handler
};

// What window `app`, started at `start`, does with a navigation to `address`: hosts are
// compared as the URL parser gives them, so scheme and port play no part.
NavigationVerdict judge_app_navigation(const url::Url& start, const url::Url& address);

// Opens the address with the system's default handler when its scheme is one of
// EXTERNAL_SCHEMES (a failure is ignored); any other is refused with a line on standard error.
// Main thread.
void open_externally(const framework::AppHandle& app, const url::Url& address);

// The navigation handler of window `app`, for the window's real start address (also while it
// starts on "about:blank"). True lets the navigation go on. Main thread.
bool on_app_navigation(const url::Url& start, const framework::AppHandle& app,
                       const url::Url& address);

// The new-window handler of window `app`: no window is ever made; the address is opened
// externally. Main thread.
void on_app_new_window(const framework::AppHandle& app, const url::Url& address);

// Sends window `app` to the unlock page with the hand-off's ticket, at most once every
// REUNLOCK_MIN_INTERVAL_SECS. Blocks (wsl.exe, the main thread): a thread of its own.
void reunlock_app_window(framework::AppHandle app);

}  // namespace korvane
