#include "updater/update_manifest.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "updater/base64.hpp"

namespace korvane {
namespace {

std::unexpected<std::string> malformed(std::string_view why) {
    return fail(fmt::format("Ungueltiges Update-Manifest: {}", why));
}

// The member as text, or nothing when it is missing or not a string.
const std::string* text_member(const nlohmann::json& object, const char* name) {
    const auto member = object.find(name);
    return member != object.end() && member->is_string() ? member->get_ptr<const std::string*>()
                                                         : nullptr;
}

}  // namespace

Result<UpdateManifest> parse_update_manifest(std::string_view text, std::string_view platform) {
    const auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded()) {
        return malformed("kein JSON");
    }
    if (!json.is_object()) {
        return malformed("kein JSON-Objekt");
    }
    const std::string* version_text = text_member(json, "version");
    if (version_text == nullptr) {
        return malformed("\"version\" fehlt oder ist kein Text");
    }
    auto version = parse_semver(*version_text);
    if (!version) {
        return malformed(version.error());
    }
    const auto platforms = json.find("platforms");
    if (platforms == json.end() || !platforms->is_object()) {
        return malformed("\"platforms\" fehlt oder ist kein Objekt");
    }
    const auto entry = platforms->find(platform);
    if (entry == platforms->end()) {
        return malformed(fmt::format("kein Paket fuer {}", platform));
    }
    if (!entry->is_object()) {
        return malformed(fmt::format("\"{}\" ist kein Objekt", platform));
    }
    const std::string* url = text_member(*entry, "url");
    if (url == nullptr || !(url->starts_with("https://") || url->starts_with("http://"))) {
        return malformed(
            fmt::format("\"url\" fuer {} fehlt oder ist keine http(s)-Adresse", platform));
    }
    const std::string* signature = text_member(*entry, "signature");
    auto signature_file = signature ? decode_base64(*signature) : std::nullopt;
    if (!signature_file) {
        return malformed(fmt::format("\"signature\" fuer {} fehlt oder ist kein Base64", platform));
    }
    return UpdateManifest{*version_text, std::move(*version), *url, std::move(*signature_file)};
}

}  // namespace korvane
