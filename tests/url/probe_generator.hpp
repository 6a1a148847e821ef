#pragma once
// Deterministic URL inputs for comparing parsers: the wpt inputs mutated, and URLs assembled
// from pieces that exercise hosts (IDNA, IPv4 and IPv6 forms, escapes), ports, paths, queries
// and fragments, for special schemes and others, with and without a base.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane::url::testing {

struct Probe {
    std::string input;  // valid UTF-8
    std::optional<std::string> base;
};

// `count` probes from the seed (the same seed gives the same probes), after the seed inputs
// themselves, each once alone and once against its base.
std::vector<Probe> generate_probes(const std::vector<Probe>& seeds, std::uint64_t seed,
                                   std::size_t count);

}  // namespace korvane::url::testing
