/*
 * Looks up the generated tables by binary search; idna_mapping and canonical_decomposition share
 * one range lookup that returns a view into POOL.
 */
#include "url/unicode_data.hpp"

#include <algorithm>
#include <span>

namespace korvane::url::unicode {

namespace {

// Ranges must be sorted by first and must not overlap, since only the range before upper_bound's
// result can hold c. If c lies past that range's last, the view is empty.
std::u32string_view text_of(std::span<const TextRange> ranges, char32_t c) {
    const auto after =
        std::upper_bound(ranges.begin(), ranges.end(), c,
                         [](char32_t value, const TextRange& r) { return value < r.first; });
    if (after == ranges.begin() || c > std::prev(after)->last) {
        return {};
    }
    return {POOL + std::prev(after)->offset, std::prev(after)->length};
}

}  // namespace

std::u32string_view idna_mapping(char32_t c) {
    return text_of({MAPPINGS, MAPPING_COUNT}, c);
}

std::u32string_view canonical_decomposition(char32_t c) {
    return text_of({DECOMPOSITIONS, DECOMPOSITION_COUNT}, c);
}

std::optional<char32_t> canonical_composition(char32_t first, char32_t second) {
    const std::span<const Composition> compositions(COMPOSITIONS, COMPOSITION_COUNT);
    // Needs the table sorted by first and then by second for lower_bound to find the pair.
    const auto it =
        std::lower_bound(compositions.begin(), compositions.end(), std::pair(first, second),
                         [](const Composition& entry, const std::pair<char32_t, char32_t>& pair) {
                             return std::pair(entry.first, entry.second) < pair;
                         });
    if (it == compositions.end() || it->first != first || it->second != second) {
        return std::nullopt;
    }
    return it->composite;
}

}  // namespace korvane::url::unicode
