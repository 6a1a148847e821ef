#pragma once
// Semantic versions (semver.org 2.0.0) and their precedence: what decides whether an offered
// version is newer than the running one.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace korvane {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    // The dot-separated pre-release identifiers ("rc", "1" for "-rc.1"); empty for a release.
    std::vector<std::string> pre_release;
    // Build metadata ("+...") is read and dropped: it has no part in precedence.
};

// "MAJOR.MINOR.PATCH[-PRE][+BUILD]" with no leading zeros in numbers, or why not.
Result<SemVer> parse_semver(std::string_view text);

// Precedence: numbers first; a pre-release ranks below its release; pre-release identifiers
// compare one by one, numeric ones as numbers and below alphanumeric ones, and a longer list
// ranks above its prefix.
std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);
inline bool operator==(const SemVer& a, const SemVer& b) {
    return (a <=> b) == std::strong_ordering::equal;
}

}  // namespace korvane
