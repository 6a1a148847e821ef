#include "shell/navigation.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "config_store/web_base.hpp"
#include "framework/opener.hpp"
#include "platform/clock.hpp"
#include "shell/app_state.hpp"
#include "shell/handoff.hpp"
#include "shell/start_address.hpp"
#include "shell/window_work.hpp"

namespace korvane {
namespace {

std::optional<std::string_view> host_of(const url::Url& address) {
    if (!address.has_host()) {
        return std::nullopt;
    }
    return address.hostname();
}

// Claims the attempt when the last one is at least the interval ago, in one step under the
// lock, so that of several threads within the interval only one goes on.
bool claim_reunlock_attempt(AppState& state) {
    const Clock::TimePoint now = clock().now();
    return state.last_unlock_attempt.update([&](std::optional<Clock::TimePoint>& last) {
        if (last && now - *last < std::chrono::seconds(REUNLOCK_MIN_INTERVAL_SECS)) {
            return false;
        }
        last = now;
        return true;
    });
}

}  // namespace

void open_externally(const framework::AppHandle& app, const url::Url& address) {
    if (std::ranges::find(EXTERNAL_SCHEMES, address.scheme()) == EXTERNAL_SCHEMES.end()) {
        fmt::print(stderr, "[desktop] Adresse mit Schema {} nicht geoeffnet\n", address.scheme());
        return;
    }
    (void)app.plugin<framework::OpenerPlugin>().open_url(std::string(address.href()));
}

NavigationVerdict judge_app_navigation(const url::Url& start, const url::Url& address) {
    if (address.href() == "about:blank") {
        return NavigationVerdict::allow;
    }
    if (host_of(address) != host_of(start)) {
        return NavigationVerdict::open_elsewhere;
    }
    if (address.pathname() == NETWORK_BLOCKED_PATH) {
        return NavigationVerdict::allow_and_reunlock;
    }
    return NavigationVerdict::allow;
}

bool on_app_navigation(const url::Url& start, const framework::AppHandle& app,
                       const url::Url& address) {
    switch (judge_app_navigation(start, address)) {
        case NavigationVerdict::open_elsewhere:
            open_externally(app, address);
            return false;
        case NavigationVerdict::allow_and_reunlock:
            // The page is shown while the re-unlock waits for wsl.exe and the main thread.
            spawn_window_work(app, [](const framework::AppHandle& handle, const std::stop_token&) {
                reunlock_app_window(handle);
            });
            return true;
        case NavigationVerdict::allow:
            return true;
    }
    return true;
}

void on_app_new_window(const framework::AppHandle& app, const url::Url& address) {
    open_externally(app, address);
}

void reunlock_app_window(const framework::AppHandle& app) {
    if (!claim_reunlock_attempt(app.state<AppState>())) {
        return;
    }
    const std::optional<LocalHandoff> handoff = read_local_handoff();
    if (!handoff || !handoff->unlock_ticket) {
        return;
    }
    const std::optional<framework::Window> window = app.get_window("app");
    if (!window) {
        return;
    }
    const std::string address = app_start_url(web_base_url(), handoff->unlock_ticket, std::nullopt);
    auto parsed = url::parse(address);
    if (!parsed) {
        fmt::print(stderr, "[desktop] Freischaltung: {}: {}\n", address, parsed.error());
        return;
    }
    if (auto navigated = window->navigate(*parsed); !navigated) {
        fmt::print(stderr, "[desktop] Freischaltung: {}\n", navigated.error());
    }
}

}  // namespace korvane
