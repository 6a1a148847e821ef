#include "url/bidi_rule.hpp"

#include <cstdint>

#include "url/unicode_data.hpp"

namespace korvane::url {
namespace {

using unicode::BidiClass;

BidiClass bidi_class(char32_t c) {
    return unicode::properties(c).bidi_class();
}

// A set of bidi classes as bits.
template <typename... Classes>
constexpr std::uint32_t classes(Classes... k) {
    return ((1u << static_cast<unsigned>(k)) | ...);
}

constexpr bool contains(std::uint32_t set, BidiClass k) {
    return (set >> static_cast<unsigned>(k) & 1u) != 0;
}

using enum BidiClass;

constexpr std::uint32_t RIGHT_TO_LEFT = classes(R, AL, AN);
// Condition 2: what a right-to-left label may hold; condition 3: what it may end with.
constexpr std::uint32_t RIGHT_TO_LEFT_ALLOWED = classes(R, AL, AN, EN, ES, CS, ET, ON, BN, NSM);
constexpr std::uint32_t RIGHT_TO_LEFT_END = classes(R, AL, EN, AN);
// Condition 5: what a left-to-right label may hold; condition 6: what it may end with.
constexpr std::uint32_t LEFT_TO_RIGHT_ALLOWED = classes(L, EN, ES, CS, ET, ON, BN, NSM);
constexpr std::uint32_t LEFT_TO_RIGHT_END = classes(L, EN);

}  // namespace

bool has_right_to_left(std::u32string_view label) {
    for (char32_t c : label) {
        if (c >= 0x80 && contains(RIGHT_TO_LEFT, bidi_class(c))) {
            return true;
        }
    }
    return false;
}

bool keeps_bidi_rule(std::u32string_view label) {
    if (label.empty()) {
        return true;
    }
    // Condition 1: a label starts with a strong character, which gives its direction.
    const BidiClass first = bidi_class(label.front());
    const bool right_to_left = first == R || first == AL;
    if (!right_to_left && first != L) {
        return false;
    }
    const std::uint32_t allowed = right_to_left ? RIGHT_TO_LEFT_ALLOWED : LEFT_TO_RIGHT_ALLOWED;
    std::uint32_t present = 0;
    for (char32_t c : label) {
        present |= classes(bidi_class(c));
    }
    if ((present & ~allowed) != 0) {
        return false;
    }
    // Condition 4: a right-to-left label does not mix the two kinds of digits.
    if (right_to_left && contains(present, EN) && contains(present, AN)) {
        return false;
    }
    // Conditions 3 and 6: what the label ends with, before its trailing marks. The first
    // character is no NSM, so one remains.
    std::size_t end = label.size();
    while (bidi_class(label[end - 1]) == NSM) {
        --end;
    }
    return contains(right_to_left ? RIGHT_TO_LEFT_END : LEFT_TO_RIGHT_END,
                    bidi_class(label[end - 1]));
}

}  // namespace korvane::url
