/*
 * Checks each zero-width joiner and non-joiner in a label against its allowed context, using
 * combining classes and joining types from the Unicode character database. keeps_joiner_rules
 * scans the label. For a non-joiner that does not follow a virama, it asks
 * non_joiner_between_joining to look past transparent characters on both sides for characters that
 * join.
 */
#include "url/joiner_rule.hpp"

#include "url/unicode_data.hpp"

namespace korvane::url {
namespace {

using unicode::JoiningType;

constexpr char32_t ZERO_WIDTH_NON_JOINER = 0x200C;
constexpr char32_t ZERO_WIDTH_JOINER = 0x200D;
constexpr std::uint8_t VIRAMA = 9;  // the canonical combining class of viramas

JoiningType joining_type(char32_t c) {
    return unicode::properties(c).joining_type();
}

// (Joining_Type:{L,D})(Joining_Type:T)* before the non-joiner at `at`, and
// (Joining_Type:T)*(Joining_Type:{R,D}) after it.
bool non_joiner_between_joining(std::u32string_view label, std::size_t at) {
    std::size_t before = at;
    // Characters of joining type T are skipped on both sides. Reaching either end of the label
    // means there is no joining neighbor, and the non-joiner is rejected.
    while (before > 0 && joining_type(label[before - 1]) == JoiningType::T) {
        --before;
    }
    if (before == 0) {
        return false;
    }
    const JoiningType left = joining_type(label[before - 1]);
    if (left != JoiningType::L && left != JoiningType::D) {
        return false;
    }
    std::size_t after = at + 1;
    while (after < label.size() && joining_type(label[after]) == JoiningType::T) {
        ++after;
    }
    if (after == label.size()) {
        return false;
    }
    const JoiningType right = joining_type(label[after]);
    return right == JoiningType::R || right == JoiningType::D;
}

}  // namespace

bool keeps_joiner_rules(std::u32string_view label) {
    for (std::size_t i = 0; i < label.size(); ++i) {
        const char32_t c = label[i];
        if (c != ZERO_WIDTH_NON_JOINER && c != ZERO_WIDTH_JOINER) {
            continue;
        }
        // A virama right before either joiner allows it. Without one, a zero-width joiner always
        // fails.
        if (i > 0 && unicode::properties(label[i - 1]).combining_class() == VIRAMA) {
            continue;
        }
        if (c == ZERO_WIDTH_JOINER || !non_joiner_between_joining(label, i)) {
            return false;
        }
    }
    return true;
}

}  // namespace korvane::url
