#pragma once
// The pairing with the service and the machine's local settings, as stored in config.json.

#include <optional>
#include <string>
#include <string_view>

namespace korvane {

inline constexpr std::string_view DEFAULT_PROFILE = "local";

inline std::string default_profile() {
    return std::string(DEFAULT_PROFILE);
}

// Texts are kept exactly as given: the store trims and checks nothing. An unset optional field
// is distinct from one set to an empty text.
struct ConnectorConfig {
    std::string relay_url;        // relayUrl
    std::string box_id;           // boxId
    std::string connector_token;  // connectorToken
    std::optional<std::string> app_url;
    std::optional<std::string> web_url;
    std::string profile = default_profile();
    std::optional<std::string> agent_cwd;
    std::optional<std::string> proxy_url;
    std::optional<std::string> proxy_username;
    std::optional<std::string> proxy_password;
    std::optional<std::string> distro;
    std::optional<std::string> distro_user;

    // Paired when the three required fields each hold at least one character.
    bool is_paired() const {
        return !relay_url.empty() && !box_id.empty() && !connector_token.empty();
    }

    bool operator==(const ConnectorConfig&) const = default;
};

}  // namespace korvane
