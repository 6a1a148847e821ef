#pragma once
// Telling the service once, in the background, that this computer's pairing has ended.

#include <string>
#include <string_view>

#include "config_store/connector_config.hpp"

namespace korvane {

inline constexpr std::string_view UNPAIR_PATH = "/api/boxes/unpair";

// curl's configuration text for the request: the address (appUrl, else DEFAULT_WEB_URL, without
// trailing "/", then UNPAIR_PATH), POST, a 10-second limit, the JSON type and the bearer token,
// and {"boxId": ...} as the body.
std::string unpair_curl_config(const ConnectorConfig& config);

// Sends the request with the system's curl and waits for it. The outcome goes only to
// standard error; an answer of the service, whatever its status, counts as success.
void notify_unpair(const ConnectorConfig& config);

}  // namespace korvane
