#include "support/connector_machine.hpp"

#include <gtest/gtest.h>

#include "config_store/config_file.hpp"
#include "support/temp_dir.hpp"

namespace korvane::testing {

ConnectorConfig paired_config() {
    ConnectorConfig config;
    config.relay_url = "wss://relay.example";
    config.box_id = "box-7";
    config.connector_token = "token-7";
    return config;
}

void pair(std::optional<std::string> distro) {
    ConnectorConfig config = paired_config();
    config.distro = std::move(distro);
    ASSERT_TRUE(save_config(config));
}

void bundle_with_own_node(const std::filesystem::path& bundle, std::string_view node_script) {
    write_program(bundle / "node" / "bin" / "node", node_script);
    write_text(bundle / "manifest.json",
               R"({"name": "korvane-connector", "commit": "test-bundle"})");
}

}  // namespace korvane::testing
