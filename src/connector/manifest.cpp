/*
 * Reads the bundle manifest as checked UTF-8 text and takes single string values from it by
 * searching for the quoted key.
 */
#include "connector/manifest.hpp"

#include <fmt/format.h>

#include "platform/files.hpp"
#include "platform/text.hpp"

namespace korvane {

std::optional<std::string> manifest_field(std::string_view text, std::string_view key) {
    const std::string needle = fmt::format("\"{}\"", key);
    const auto at = text.find(needle);
    if (at == std::string_view::npos)
        return std::nullopt;
    const auto colon = text.find(':', at + needle.size());
    if (colon == std::string_view::npos)
        return std::nullopt;
    const auto open = text.find('"', colon + 1);
    if (open == std::string_view::npos)
        return std::nullopt;
    const auto close = text.find('"', open + 1);
    if (close == std::string_view::npos)
        return std::nullopt;
    // The value is the raw text between the next two double quotes after the colon, with no
    // unescaping: for "commit": "ab12" it gives ab12.
    return std::string(text.substr(open + 1, close - open - 1));
}

Result<std::string> read_manifest(const std::filesystem::path& bundle) {
    auto text = read_file(bundle / "manifest.json");
    if (!text) {
        return fail(fmt::format("manifest.json: {}", text.error().text()));
    }
    if (!is_valid_utf8(*text)) {
        return fail("manifest.json: kein gueltiges UTF-8");
    }
    return std::move(*text);
}

}  // namespace korvane
