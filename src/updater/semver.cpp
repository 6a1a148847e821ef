#include "updater/semver.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <tuple>

namespace korvane {
namespace {

bool is_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
               c == '-';
    });
}

// A numeric identifier: digits without a leading zero (a lone "0" is fine), within 64 bits.
bool read_number(std::string_view text, std::uint64_t& value) {
    if (!is_digits(text) || (text.size() > 1 && text[0] == '0')) {
        return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(at + 1);
    }
}

std::strong_ordering compare_identifiers(const std::string& a, const std::string& b) {
    const bool a_numeric = is_digits(a);
    const bool b_numeric = is_digits(b);
    if (a_numeric && b_numeric) {
        // Without leading zeros, the longer number is the larger one.
        if (a.size() != b.size()) {
            return a.size() <=> b.size();
        }
        return a <=> b;
    }
    if (a_numeric != b_numeric) {
        return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    return a <=> b;
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
    const auto invalid = [&] {
        return fail(fmt::format("\"{}\" ist keine semantische Version", text));
    };
    std::string_view rest = text;
    if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
        const auto build = split(rest.substr(plus + 1), '.');
        if (!std::all_of(build.begin(), build.end(), is_identifier)) {
            return invalid();
        }
        rest = rest.substr(0, plus);
    }
    SemVer version;
    if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
        for (const std::string_view identifier : split(rest.substr(dash + 1), '.')) {
            const bool leading_zero =
                is_digits(identifier) && identifier.size() > 1 && identifier[0] == '0';
            if (!is_identifier(identifier) || leading_zero) {
                return invalid();
            }
            version.pre_release.emplace_back(identifier);
        }
        rest = rest.substr(0, dash);
    }
    const auto numbers = split(rest, '.');
    if (numbers.size() != 3 || !read_number(numbers[0], version.major) ||
        !read_number(numbers[1], version.minor) || !read_number(numbers[2], version.patch)) {
        return invalid();
    }
    return version;
}

std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
    if (const auto order =
            std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch);
        order != 0) {
        return order;
    }
    if (a.pre_release.empty() != b.pre_release.empty()) {
        // A release ranks above each of its pre-releases.
        return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    return std::lexicographical_compare_three_way(a.pre_release.begin(), a.pre_release.end(),
                                                  b.pre_release.begin(), b.pre_release.end(),
                                                  compare_identifiers);
}

}  // namespace korvane
