#pragma once
// The proxy of the program's web views, from the stored configuration.

#include <optional>

#include "url/url.hpp"

namespace korvane {

// proxyUrl of config.json parsed as an absolute URL; nothing without a readable configuration
// or a proxyUrl. An address that does not parse is reported on standard error and ignored.
std::optional<url::Url> webview_proxy_url();

}  // namespace korvane
