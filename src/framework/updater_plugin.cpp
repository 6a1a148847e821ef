#include "framework/updater_plugin.hpp"

namespace korvane::framework {

Result<void> UpdaterPlugin::initialize(AppHandle& /*app*/, const Json& settings) {
    const auto endpoints = settings.find("endpoints");
    const auto key = settings.find("pubkey");
    if (endpoints == settings.end() || !endpoints->is_array() || endpoints->size() != 1 ||
        !(*endpoints)[0].is_string() || key == settings.end() || !key->is_string()) {
        return fail("updater: erwartet {\"endpoints\": [Adresse], \"pubkey\": Schluessel}");
    }
    endpoint_ = (*endpoints)[0].get<std::string>();
    public_key_ = key->get<std::string>();
    return {};
}

}  // namespace korvane::framework
