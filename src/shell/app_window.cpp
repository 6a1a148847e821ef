/*
 * Opens window `app` and keeps it in step with the connector's loopback hand-off. open_app_window
 * reuses an existing window when the hand-off address it was built with still holds and the window
 * can be brought forward; otherwise it destroys the window and calls build_app_window. Building
 * records the hand-off address in AppState::last_loopback_url, which handoff_changed compares
 * later reads against. It then derives the start address and assembles settings whose handlers
 * hold the application weakly. With stored proxy credentials, it posts the sign-in to the main
 * thread. The starters and open_app_window_when_ready run these openings on worker threads.
 */
#include "shell/app_window.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "config/identity.hpp"
#include "config_store/config_file.hpp"
#include "config_store/connector_log.hpp"
#include "config_store/web_base.hpp"
#include "platform/clock.hpp"
#include "shell/app_state.hpp"
#include "shell/handoff.hpp"
#include "shell/init_script.hpp"
#include "shell/navigation.hpp"
#include "shell/proxy_sign_in.hpp"
#include "shell/start_address.hpp"
#include "shell/tray.hpp"
#include "shell/webview_proxy.hpp"
#include "shell/window_work.hpp"

namespace korvane {
namespace {

using framework::AppHandle;
using framework::Window;

constexpr framework::LogicalSize APP_WINDOW_SIZE{1180, 620};
constexpr framework::LogicalSize APP_WINDOW_MIN_SIZE{820, 560};
constexpr std::string_view BLANK_PAGE = "about:blank";

// Gives nothing unless a config loads with both a username and a password; a username alone means
// no sign-in, so the window starts straight at its start address.
std::optional<framework::Credentials> stored_proxy_credentials() {
    const std::optional<ConnectorConfig> config = load_config();
    if (!config || !config->proxy_username || !config->proxy_password) {
        return std::nullopt;
    }
    return framework::Credentials{*config->proxy_username, *config->proxy_password};
}

// The paired box id for the init script; nothing on a machine that is not paired.
std::optional<std::string> paired_box_id() {
    const std::optional<ConnectorConfig> config = load_paired_config();
    return config ? std::optional(config->box_id) : std::nullopt;
}

// The window's handlers live in the framework's record of the window; a weak reference keeps
// them from holding the application alive through it.
framework::NavigationHandler navigation_handler(const AppHandle& app, url::Url start) {
    // Once the application is gone the lock fails and the handler answers false without consulting
    // the navigation rules.
    return [core = std::weak_ptr(app.core()), start = std::move(start)](const url::Url& address) {
        const auto alive = core.lock();
        return alive && on_app_navigation(start, AppHandle(alive), address);
    };
}

framework::NewWindowHandler new_window_handler(const AppHandle& app) {
    // A new-window request after the application is gone is dropped without a word.
    return [core = std::weak_ptr(app.core())](const url::Url& address) {
        if (const auto alive = core.lock()) {
            on_app_new_window(AppHandle(alive), address);
        }
    };
}

// The settings of a new window `app` for the start address; with the sign-in it starts on a
// blank page.
framework::WindowSettings app_window_settings(const AppHandle& app, const url::Url& start,
                                              bool signs_in,
                                              const std::optional<LocalHandoff>& handoff) {
    framework::WindowSettings settings;
    settings.label = std::string(APP_WINDOW_LABEL);
    // The start address still goes to navigation_handler below, so the navigation rules measure
    // against it even while the window shows the blank page.
    settings.url = framework::WindowUrl::external(signs_in ? *url::parse(BLANK_PAGE) : start);
    settings.title = std::string(PRODUCT_NAME);
    settings.inner_size = APP_WINDOW_SIZE;
    settings.min_inner_size = APP_WINDOW_MIN_SIZE;
    settings.resizable = true;
    settings.centered = true;
    settings.icon = app.default_window_icon();
    settings.initialization_script = window_init_script(device_name(), paired_box_id(), handoff);
    settings.proxy = webview_proxy_url();
    settings.on_navigation = navigation_handler(app, start);
    settings.on_new_window = new_window_handler(app);
    settings.file_drop_enabled = false;
    return settings;
}

Result<void> build_app_window(const AppHandle& app, const std::optional<std::string>& target) {
    const std::string origin = web_base_url();
    const std::optional<LocalHandoff> handoff = read_local_handoff();
    // Recorded before the window exists, and cleared to nothing when no hand-off is read, so that
    // handoff_changed compares against exactly the address this build used.
    app.state<AppState>().last_loopback_url.set(handoff ? std::optional(handoff->url)
                                                        : std::nullopt);

    // Without a hand-off there is no unlock ticket; the target (or nothing) shapes the path of the
    // start address.
    const std::string start_text =
        app_start_url(origin, handoff ? handoff->unlock_ticket : std::nullopt, target);
    auto start = url::parse(start_text);
    if (!start) {
        return fail(fmt::format("{}: {}", start_text, start.error()));
    }
    // With credentials the window waits on a blank page until the sign-in is in place, so
    // that the first request to the service already meets it.
    const std::optional<framework::Credentials> credentials = stored_proxy_credentials();

    framework::WindowSettings settings =
        app_window_settings(app, *start, credentials.has_value(), handoff);
    // Copied out because the settings are moved into create_window, while ProxySignIn still needs
    // the proxy.
    const std::optional<url::Url> proxy = settings.proxy;
    auto window = app.create_window(std::move(settings));
    if (!window) {
        return fail(fmt::format("Fenster: {}", window.error()));
    }
    if (credentials) {
        // The sign-in is captured by copy, since the posted task runs later on the main thread.
        ProxySignIn sign_in{*window, *credentials, *start, proxy};
        if (auto posted = app.post_to_main([sign_in] { attach_proxy_auth(sign_in); }); !posted) {
            log_line(fmt::format("[proxy-auth] nicht angehaengt: {}; Seite laedt ohne Anmeldung",
                                 posted.error()));
            (void)window->navigate(*start);
        }
    }
    // A failed show fails the build; a failed focus is ignored.
    if (auto shown = window->show(); !shown) {
        return fail(fmt::format("Fenster zeigen: {}", shown.error()));
    }
    (void)window->set_focus();
    return {};
}

// False when the window has no address or it does not parse; "/terminal/guest/abc" matches,
// "/terminal/guest" without the slash does not.
bool shows_guest_terminal(const Window& window) {
    const auto current = window.url();
    if (!current) {
        return false;
    }
    const auto parsed = url::parse(*current);
    return parsed && parsed->pathname().starts_with(GUEST_TERMINAL_PREFIX);
}

void send_to(const Window& window, const std::string& target) {
    const std::string address = without_trailing_slashes(web_base_url()) + target;
    const auto parsed = url::parse(address);
    if (!parsed) {
        // A bad address or failed navigation is only printed; the window stays where it was, and
        // bring_forward still shows it.
        fmt::print(stderr, "[desktop] Ziel {} unbrauchbar: {}\n", address, parsed.error());
        return;
    }
    if (auto navigated = window.navigate(*parsed); !navigated) {
        fmt::print(stderr, "[desktop] Fenster nicht auf {} gebracht: {}\n", address,
                   navigated.error());
    }
}

// Brings the window forward; the error of showing or unminimizing when that failed.
Result<void> bring_forward(const Window& window, std::optional<std::string> target) {
    // An explicit target always wins; only an untargeted reuse is pulled off a guest terminal.
    if (!target && shows_guest_terminal(window)) {
        target.emplace("/");
    }
    if (target) {
        send_to(window, *target);
    }
    // Unminimizing is tried only when showing worked; focus is always tried. The error returned is
    // from show or unminimize, never from focus.
    Result<void> shown = window.show();
    if (shown) {
        shown = window.unminimize();
    }
    (void)window.set_focus();
    return shown;
}

// The window was built for another loopback address than the connector's current one.
bool handoff_changed(const AppHandle& app) {
    const std::optional<std::string> remembered = app.state<AppState>().last_loopback_url.get();
    const std::optional<LocalHandoff> handoff = read_local_handoff();
    // When no hand-off can be read now, this is false and the existing window is kept; when one is
    // read but nothing was remembered, it counts as changed.
    return handoff && (!remembered || handoff->url != *remembered);
}

// open_app_window; false, after writing its error (with the target when there is one), when it
// failed.
bool open_app_window_reporting(const AppHandle& app, const std::optional<std::string>& target) {
    auto opened = open_app_window(app, target);
    if (!opened && target) {
        fmt::print(stderr, "[desktop] Anwendungsfenster ({}): {}\n", *target, opened.error());
    } else if (!opened) {
        fmt::print(stderr, "[desktop] Anwendungsfenster: {}\n", opened.error());
    }
    return opened.has_value();
}

}  // namespace

Result<void> open_app_window(const AppHandle& app, std::optional<std::string> target) {
    // The onboarding default applies only when no target was asked for.
    if (!target && !load_paired_config()) {
        target = std::string(ONBOARDING_PATH);
    }
    const std::optional<Window> window = app.get_window(APP_WINDOW_LABEL);
    if (!window) {
        return build_app_window(app, target);
    }
    if (handoff_changed(app)) {
        fmt::print(stderr, "[desktop] Loopback-Adresse hat gewechselt, Fenster wird neu gebaut\n");
        (void)window->destroy();
        return build_app_window(app, target);
    }
    // A window that cannot be brought forward is rebuilt, so the only errors reaching callers are
    // those of building.
    if (auto forward = bring_forward(*window, target); !forward) {
        fmt::print(stderr, "[desktop] Fenster liess sich nicht zeigen, wird neu gebaut: {}\n",
                   forward.error());
        (void)window->destroy();
        return build_app_window(app, target);
    }
    return {};
}

void spawn_open_app_window(const AppHandle& app) {
    // The stop token is not consulted: once started, an opening runs to its end.
    spawn_window_work(app, [](const AppHandle& handle, const std::stop_token& /*stop*/) {
        (void)open_app_window_reporting(handle, std::nullopt);
    });
}

void spawn_open_app_window_at(const AppHandle& app, std::string path) {
    spawn_window_work(app,
                      [path = std::move(path)](const AppHandle& handle, const std::stop_token&) {
                          (void)open_app_window_reporting(handle, path);
                      });
}

bool wait_for_local_handoff(const std::stop_token& stop) {
    for (int round = 0; round < HANDOFF_WAIT_ROUNDS; ++round) {
        if (read_local_handoff()) {
            return true;
        }
        // sleep_for gives false when `stop` is requested, which ends the wait without opening.
        if (!clock().sleep_for(std::chrono::milliseconds(HANDOFF_WAIT_STEP_MS), stop)) {
            return false;
        }
    }
    // After all rounds without a hand-off, 40 × 500 ms, about 20 seconds, the window is opened
    // anyway.
    return true;
}

void open_app_window_when_ready(const AppHandle& app, const std::optional<std::string>& target,
                                const std::stop_token& stop) {
    if (!wait_for_local_handoff(stop)) {
        return;
    }
    if (!open_app_window_reporting(app, target)) {
        // The local page stands in when window `app` could not be opened.
        show_main_window(app);
    }
}

}  // namespace korvane
