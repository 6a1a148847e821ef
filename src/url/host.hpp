#pragma once
// Host parsing: domains (with IDNA), IPv4 and IPv6 addresses, and the opaque hosts of
// non-special schemes.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace korvane::url {

enum class HostKind : std::uint8_t {
    none,    // no host at all ("mailto:x", "sc:/p")
    empty,   // the empty host ("file:///p", "korvane://")
    domain,  // an ASCII domain, after IDNA
    ipv4,
    ipv6,    // serialized with its brackets
    opaque,  // the percent-encoded host of a non-special scheme
};

// Parses the host text as found between the authority's "@" and its port or path, and
// appends its serialized form. `special` selects domain parsing (http, https, ws, wss, ftp,
// file) over opaque-host parsing. An empty text is only valid for an opaque host.
Result<HostKind> append_host(std::string& out, std::string_view input, bool special);

}  // namespace korvane::url
