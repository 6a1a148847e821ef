/*
 * Ends the pairing in a fixed order: the background notice, the connector's stop, the removal
 * inside the distribution, then the rewrite of config.json.
 */
#include "shell/unpair.hpp"

#include "config_store/config_file.hpp"
#include "shell/tray.hpp"
#include "shell/unpair_notification.hpp"
#include "wsl/wsl_bridge.hpp"
#include "wsl/wsl_target.hpp"

namespace korvane {

Result<void> unpair(const framework::AppHandle& app, AppState& state) {
    // The notification works from a copy taken before the file changes below.
    if (std::optional<ConnectorConfig> paired = load_paired_config()) {
        (void)state.threads.start([paired = std::move(*paired)](const std::stop_token& /*stop*/) {
            // Nothing here waits for this thread, so a failed notice does not fail unpair.
            notify_unpair(paired);
        });
    }
    stop_connector(*state.connector.runtime);
    // When no target is found the removal is skipped, and its result is ignored either way.
    if (const Result<WslTarget> target = current_wsl_target()) {
        (void)run_in_wsl(*target, std::nullopt,
                         {CONFIG_REMOVE_SCRIPT.begin(), CONFIG_REMOVE_SCRIPT.end()});
    }
    clear_wsl_target_cache();
    // Without a readable config.json nothing is saved and unpair still succeeds. The proxy fields
    // are not cleared.
    if (std::optional<ConnectorConfig> config = load_config()) {
        config->relay_url.clear();
        config->box_id.clear();
        config->connector_token.clear();
        config->app_url.reset();
        config->web_url.reset();
        if (auto saved = save_config(*config); !saved) {
            return std::unexpected(saved.error());
        }
    }
    refresh_tray_status(app);
    return {};
}

}  // namespace korvane
