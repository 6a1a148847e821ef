#include "shell/webview_proxy.hpp"

#include <fmt/format.h>

#include <cstdio>

#include "config_store/config_file.hpp"

namespace korvane {

std::optional<url::Url> webview_proxy_url() {
    const std::optional<ConnectorConfig> config = load_config();
    if (!config || !config->proxy_url) {
        return std::nullopt;
    }
    auto parsed = url::parse(*config->proxy_url);
    if (!parsed) {
        fmt::print(stderr, "[desktop] Proxy {} unbrauchbar, ignoriert: {}\n", *config->proxy_url,
                   parsed.error());
        return std::nullopt;
    }
    return std::move(*parsed);
}

}  // namespace korvane
