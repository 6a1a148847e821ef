/*
 * Serves the local page's commands from a fixed table of name, need for AppState and body.
 * invoke_handler finds the entry by exact name. It fetches AppState from the framework's state
 * store only for entries marked as needing it, and passes a null pointer otherwise. Each body
 * reads its arguments from the call and hands the work to the shell's functions. It replies JSON
 * null or a value on success, or the error text.
 */
#include "shell/commands.hpp"

#include <fmt/format.h>

#include <array>
#include <string_view>

#include "config_store/home.hpp"
#include "config_store/web_base.hpp"
#include "framework/autostart.hpp"
#include "framework/opener.hpp"
#include "shell/app_state.hpp"
#include "shell/app_window.hpp"
#include "shell/pairing.hpp"
#include "shell/proxy_settings.hpp"
#include "shell/start_address.hpp"
#include "shell/status_report.hpp"
#include "shell/tray.hpp"
#include "shell/unpair.hpp"
#include "shell/update_flow.hpp"
#include "shell/wsl_install.hpp"

namespace korvane {
namespace {

using framework::AppHandle;
using framework::CommandCall;
using framework::CommandReply;
using framework::Json;

// Turns a bare success into JSON null, and a failure into the command's error reply.
CommandReply null_or_failure(const Result<void>& done) {
    if (!done) {
        return std::unexpected(done.error());
    }
    return Json(nullptr);
}

// `state` is never null here: the entry is marked as needing it, and invoke_handler fails the call
// before this runs when it is missing.
CommandReply get_status(const AppHandle& app, AppState* state, const CommandCall& /*call*/) {
    return status_report_json(assemble_status_report(app, *state));
}

// Each step's error becomes the reply: a missing "input", then a parse failure, then a failed
// pairing. On success the reply is the path that apply_pairing gives back.
CommandReply pair(const AppHandle& app, AppState* state, const CommandCall& call) {
    auto input = call.required_text("input");
    if (!input) {
        return std::unexpected(input.error());
    }
    // The page's own act: applied without the question a link asks.
    auto config = parse_pairing_input(*input);
    if (!config) {
        return std::unexpected(config.error());
    }
    auto path = apply_pairing(app, state->connector, std::move(*config));
    if (!path) {
        return std::unexpected(path.error());
    }
    return Json(*path);
}

CommandReply unpair_command(const AppHandle& app, AppState* state, const CommandCall& /*call*/) {
    return null_or_failure(unpair(app, *state));
}

CommandReply open_log(const AppHandle& app, AppState* /*state*/, const CommandCall& /*call*/) {
    return null_or_failure(app.plugin<framework::OpenerPlugin>().open_path(connector_log_path()));
}

CommandReply setup_wsl_command(const AppHandle& /*app*/, AppState* /*state*/,
                               const CommandCall& /*call*/) {
    return null_or_failure(setup_wsl());
}

CommandReply set_proxy_command(const AppHandle& app, AppState* state, const CommandCall& call) {
    auto url = call.optional_text("url");
    auto username = call.optional_text("username");
    auto password = call.optional_text("password");
    // All three are read first; the first that failed, in the order url, username, password,
    // becomes the reply, and set_proxy is not reached.
    for (const auto* argument : {&url, &username, &password}) {
        if (!*argument) {
            return std::unexpected(argument->error());
        }
    }
    return null_or_failure(set_proxy(app, *state, *url, *username, *password));
}

CommandReply set_autostart(const AppHandle& app, AppState* /*state*/, const CommandCall& call) {
    auto enabled = call.required_bool("enabled");
    if (!enabled) {
        return std::unexpected(enabled.error());
    }
    const auto& autostart = app.plugin<framework::AutostartPlugin>();
    // The flag picks enable or disable; the plugin's error, if any, is the reply.
    return null_or_failure(*enabled ? autostart.enable() : autostart.disable());
}

// Opening the window waits for the main thread, which runs this call: it goes to a thread.
CommandReply open_web_window(const AppHandle& app, AppState* /*state*/,
                             const CommandCall& /*call*/) {
    // Replies null at once, so an opening's failure is only written to standard error, not sent to
    // the page.
    spawn_open_app_window(app);
    return Json(nullptr);
}

CommandReply check_update_now(const AppHandle& app, AppState* /*state*/,
                              const CommandCall& /*call*/) {
    start_manual_update_check(app);
    return Json(nullptr);
}

CommandReply restart_connector(const AppHandle& app, AppState* state, const CommandCall& /*call*/) {
    spawn_connector_restart(state->connector);
    // Shows the moment's state; the restart runs on its own thread.
    refresh_tray_status(app);
    return Json(nullptr);
}

CommandReply open_pairing_page(const AppHandle& app, AppState* /*state*/,
                               const CommandCall& /*call*/) {
    // The onboarding address is handed to the opener plugin rather than to window `app`.
    const std::string address =
        without_trailing_slashes(web_base_url()) + std::string(ONBOARDING_PATH);
    return null_or_failure(app.plugin<framework::OpenerPlugin>().open_url(address));
}

// A body gets AppState when its command is marked as needing it, else nothing.
using CommandBody = CommandReply (*)(const AppHandle&, AppState*, const CommandCall&);

struct PageCommand {
    std::string_view name;
    bool needs_state;
    CommandBody body;
};

// The array's size must match the number of entries; a twelfth command needs the 11 raised.
constexpr std::array<PageCommand, 11> COMMANDS{{
    {"get_status", true, get_status},
    {"pair", true, pair},
    {"unpair", true, unpair_command},
    {"open_log", false, open_log},
    {"setup_wsl", false, setup_wsl_command},
    {"set_proxy", true, set_proxy_command},
    {"set_autostart", false, set_autostart},
    {"open_web_window", false, open_web_window},
    {"check_update_now", false, check_update_now},
    {"restart_connector", true, restart_connector},
    {"open_pairing_page", false, open_pairing_page},
}};

}  // namespace

// Linear scan, first exact match wins.
std::optional<CommandReply> invoke_handler(AppHandle& app, const CommandCall& call) {
    for (const PageCommand& command : COMMANDS) {
        if (call.name != command.name) {
            continue;
        }
        AppState* state = nullptr;
        if (command.needs_state) {
            // A missing registration fails the call with a message naming the command, instead of
            // passing a null state to a body that needs it.
            state = app.try_state<AppState>().get();
            if (state == nullptr) {
                return fail(fmt::format("state not managed for command `{}`: AppState", call.name));
            }
        }
        return command.body(app, state, call);
    }
    // Nothing for an unknown name, so the caller can tell "no such command" from a command's
    // failure.
    return std::nullopt;
}

}  // namespace korvane
