#include "url/nfc.hpp"

#include <algorithm>
#include <cstdint>

#include "url/unicode_data.hpp"

namespace korvane::url {
namespace {

using unicode::NfcQuickCheck;

// Hangul syllables decompose into and compose from their jamo by arithmetic.
constexpr char32_t S_BASE = 0xAC00;
constexpr char32_t L_BASE = 0x1100;
constexpr char32_t V_BASE = 0x1161;
constexpr char32_t T_BASE = 0x11A7;
constexpr char32_t L_COUNT = 19;
constexpr char32_t V_COUNT = 21;
constexpr char32_t T_COUNT = 28;
constexpr char32_t S_COUNT = L_COUNT * V_COUNT * T_COUNT;

// Below U+0300 every code point is a starter that is NFC as it is.
constexpr char32_t FIRST_NOT_PLAIN = 0x300;

std::uint8_t combining_class(char32_t c) {
    return c < FIRST_NOT_PLAIN ? 0 : unicode::properties(c).combining_class();
}

// The quick check of UAX #15: "yes" proves the text NFC, "no" proves it is not.
NfcQuickCheck quick_check(std::u32string_view text) {
    std::uint8_t last_class = 0;
    NfcQuickCheck result = NfcQuickCheck::yes;
    for (char32_t c : text) {
        if (c < FIRST_NOT_PLAIN) {
            last_class = 0;
            continue;
        }
        const unicode::Properties p = unicode::properties(c);
        const std::uint8_t combining = p.combining_class();
        if (combining != 0 && last_class > combining) {
            return NfcQuickCheck::no;
        }
        switch (p.nfc_quick_check()) {
            case NfcQuickCheck::no:
                return NfcQuickCheck::no;
            case NfcQuickCheck::maybe:
                result = NfcQuickCheck::maybe;
                break;
            case NfcQuickCheck::yes:
                break;
        }
        last_class = combining;
    }
    return result;
}

void append_decomposed(std::u32string& out, char32_t c) {
    if (c >= S_BASE && c < S_BASE + S_COUNT) {
        const char32_t index = c - S_BASE;
        out += static_cast<char32_t>(L_BASE + index / (V_COUNT * T_COUNT));
        out += static_cast<char32_t>(V_BASE + (index % (V_COUNT * T_COUNT)) / T_COUNT);
        if (index % T_COUNT != 0) {
            out += static_cast<char32_t>(T_BASE + index % T_COUNT);
        }
    } else if (c >= FIRST_NOT_PLAIN && unicode::properties(c).decomposes()) {
        out += unicode::canonical_decomposition(c);
    } else {
        out += c;
    }
}

// Sorts each run of non-starters by combining class, keeping the order of equal classes.
void order_canonically(std::u32string& text) {
    for (std::size_t start = 0; start < text.size();) {
        if (combining_class(text[start]) == 0) {
            ++start;
            continue;
        }
        std::size_t end = start + 1;
        while (end < text.size() && combining_class(text[end]) != 0) {
            ++end;
        }
        std::stable_sort(
            text.begin() + static_cast<std::ptrdiff_t>(start),
            text.begin() + static_cast<std::ptrdiff_t>(end),
            [](char32_t a, char32_t b) { return combining_class(a) < combining_class(b); });
        start = end;
    }
}

std::optional<char32_t> compose(char32_t first, char32_t second) {
    if (first >= L_BASE && first < L_BASE + L_COUNT && second >= V_BASE &&
        second < V_BASE + V_COUNT) {
        return S_BASE + ((first - L_BASE) * V_COUNT + (second - V_BASE)) * T_COUNT;
    }
    if (first >= S_BASE && first < S_BASE + S_COUNT && (first - S_BASE) % T_COUNT == 0 &&
        second > T_BASE && second < T_BASE + T_COUNT) {
        return first + (second - T_BASE);
    }
    return unicode::canonical_composition(first, second);
}

// Canonical composition of decomposed, canonically ordered text. A character combines with the
// last starter unless a character between them is a starter or has a class as high as its own.
std::u32string compose_all(std::u32string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t starter = std::u32string::npos;
    std::uint8_t last_class = 0;
    for (char32_t c : text) {
        const std::uint8_t combining = combining_class(c);
        // Only code points whose quick check says "maybe" ever come second in a composition.
        const bool may_combine = c >= FIRST_NOT_PLAIN &&
                                 unicode::properties(c).nfc_quick_check() == NfcQuickCheck::maybe;
        if (starter != std::u32string::npos && may_combine &&
            (out.size() == starter + 1 || last_class < combining)) {
            if (const auto composite = compose(out[starter], c)) {
                out[starter] = *composite;
                continue;
            }
        }
        if (combining == 0) {
            starter = out.size();
        }
        out += c;
        last_class = combining;
    }
    return out;
}

std::u32string normalized(std::u32string_view text) {
    std::u32string decomposed;
    decomposed.reserve(text.size() + 4);
    for (char32_t c : text) {
        append_decomposed(decomposed, c);
    }
    order_canonically(decomposed);
    return compose_all(decomposed);
}

}  // namespace

void to_nfc(std::u32string& text) {
    if (quick_check(text) != NfcQuickCheck::yes) {
        text = normalized(text);
    }
}

bool is_nfc(std::u32string_view text) {
    switch (quick_check(text)) {
        case NfcQuickCheck::yes:
            return true;
        case NfcQuickCheck::no:
            return false;
        case NfcQuickCheck::maybe:
            break;
    }
    return normalized(text) == text;
}

}  // namespace korvane::url
