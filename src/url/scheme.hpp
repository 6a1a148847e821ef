/*
 * Classifies a scheme name as one of six special schemes or as not special, and gives the default
 * port of a special scheme.
 */
#pragma once
// The special schemes, which get hosts with IDNA, "\" as a slash and default ports.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace korvane::url {

enum class SchemeType : std::uint8_t { not_special, http, https, ws, wss, ftp, file };

// Matching is exact and case-sensitive, so "HTTP" or "http " returns not_special.
constexpr SchemeType scheme_type(std::string_view scheme) {
    constexpr std::pair<std::string_view, SchemeType> SPECIAL[] = {
        {"http", SchemeType::http}, {"https", SchemeType::https}, {"ws", SchemeType::ws},
        {"wss", SchemeType::wss},   {"ftp", SchemeType::ftp},     {"file", SchemeType::file},
    };
    for (const auto& [name, type] : SPECIAL) {
        if (scheme == name) {
            return type;
        }
    }
    return SchemeType::not_special;
}

// Only http and ws (80), https and wss (443), and ftp (21) have a port; file and not_special
// return nothing.
constexpr std::optional<std::uint16_t> default_port(SchemeType type) {
    switch (type) {
        case SchemeType::http:
        case SchemeType::ws:
            return 80;
        case SchemeType::https:
        case SchemeType::wss:
            return 443;
        case SchemeType::ftp:
            return 21;
        default:
            return std::nullopt;
    }
}

}  // namespace korvane::url
