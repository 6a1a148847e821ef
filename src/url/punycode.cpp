/*
 * Converts between code points and Punycode: the ASCII code points are copied as they are, then a
 * '-', then base-36 numbers that each encode which code point to insert and where. Both directions
 * update the bias through adapt after every insertion, in the same order, so every digit's
 * threshold agrees on both sides. Any overflow of the 32-bit counters yields nothing rather than a
 * wrapped value.
 */
#include "url/punycode.hpp"

#include <cstdint>

namespace korvane::url {
namespace {

constexpr std::uint32_t BASE = 36;
constexpr std::uint32_t T_MIN = 1;
constexpr std::uint32_t T_MAX = 26;
constexpr std::uint32_t SKEW = 38;
constexpr std::uint32_t DAMP = 700;
constexpr std::uint32_t INITIAL_BIAS = 72;
constexpr std::uint32_t INITIAL_N = 0x80;
constexpr std::uint32_t MAX = 0xFFFFFFFFu;

// Scales delta down (by DAMP on the first insertion, by half after that) and grows it by
// delta/points. It then divides by 35 while it exceeds 455, adding 36 to the result for each
// division.
std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first) {
    delta = first ? delta / DAMP : delta / 2;
    delta += delta / points;
    std::uint32_t k = 0;
    while (delta > ((BASE - T_MIN) * T_MAX) / 2) {
        delta /= BASE - T_MIN;
        k += BASE;
    }
    return k + (BASE - T_MIN + 1) * delta / (delta + SKEW);
}

char encode_digit(std::uint32_t d) {
    return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26));
}

std::optional<std::uint32_t> decode_digit(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint32_t>(c - '0' + 26);
    }
    if (c >= 'a' && c <= 'z') {
        return static_cast<std::uint32_t>(c - 'a');
    }
    if (c >= 'A' && c <= 'Z') {
        return static_cast<std::uint32_t>(c - 'A');
    }
    return std::nullopt;
}

// Clamps k - bias into 1..26; with bias 72, k = 36 gives 1 and k = 108 gives 26.
std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
    if (k <= bias) {
        return T_MIN;
    }
    if (k >= bias + T_MAX) {
        return T_MAX;
    }
    return k - bias;
}

}  // namespace

std::optional<std::string> punycode_encode(std::u32string_view input) {
    std::string out;
    for (char32_t c : input) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        }
    }
    // The ASCII code points count as already handled, and the '-' follows them only when there is
    // at least one.
    const std::uint32_t basic = static_cast<std::uint32_t>(out.size());
    std::uint32_t handled = basic;
    if (basic > 0) {
        out += '-';
    }
    std::uint32_t n = INITIAL_N;
    std::uint32_t delta = 0;
    std::uint32_t bias = INITIAL_BIAS;
    while (handled < input.size()) {
        std::uint32_t m = MAX;
        for (char32_t c : input) {
            if (c >= n && c < m) {
                m = c;
            }
        }
        // Keeps delta + (m - n) * (handled + 1) from wrapping past 2^32 - 1.
        if (m - n > (MAX - delta) / (handled + 1)) {
            return std::nullopt;
        }
        delta += (m - n) * (handled + 1);
        n = m;
        for (char32_t c : input) {
            // Each code point below n advances delta by one; a wrap to zero counts as an overflow.
            if (c < n && ++delta == 0) {
                return std::nullopt;
            }
            if (c != n) {
                continue;
            }
            std::uint32_t q = delta;
            // A digit below its threshold t ends the number, and digits at or above t continue it.
            for (std::uint32_t k = BASE;; k += BASE) {
                const std::uint32_t t = threshold(k, bias);
                if (q < t) {
                    break;
                }
                out += encode_digit(t + (q - t) % (BASE - t));
                q = (q - t) / (BASE - t);
            }
            out += encode_digit(q);
            bias = adapt(delta, handled + 1, handled == basic);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    return out;
}

std::optional<std::u32string> punycode_decode(std::string_view input) {
    std::u32string out;
    std::size_t start = 0;
    // The last '-' separates the basic prefix from the digits; with no '-', the whole input is
    // digits.
    const std::size_t delimiter = input.rfind('-');
    if (delimiter != std::string_view::npos) {
        for (std::size_t i = 0; i < delimiter; ++i) {
            if (static_cast<unsigned char>(input[i]) >= 0x80) {
                return std::nullopt;
            }
            out += static_cast<char32_t>(input[i]);
        }
        start = delimiter + 1;
    }
    std::uint32_t n = INITIAL_N;
    std::uint32_t i = 0;
    std::uint32_t bias = INITIAL_BIAS;
    std::size_t p = start;
    while (p < input.size()) {
        const std::uint32_t old_i = i;
        std::uint32_t w = 1;
        for (std::uint32_t k = BASE;; k += BASE) {
            // The input ended while a digit was still at or above its threshold.
            if (p >= input.size()) {
                return std::nullopt;
            }
            const auto digit = decode_digit(input[p++]);
            if (!digit || *digit > (MAX - i) / w) {
                return std::nullopt;
            }
            i += *digit * w;
            const std::uint32_t t = threshold(k, bias);
            if (*digit < t) {
                break;
            }
            if (w > MAX / (BASE - t)) {
                return std::nullopt;
            }
            w *= BASE - t;
        }
        // There are length insertion positions, so i / length is how far n advances and i % length
        // is where it goes.
        const auto length = static_cast<std::uint32_t>(out.size() + 1);
        bias = adapt(i - old_i, length, old_i == 0);
        if (i / length > MAX - n) {
            return std::nullopt;
        }
        n += i / length;
        i %= length;
        // Rejects surrogates, values above U+10FFFF, and values below 0x80, which belong in the
        // prefix.
        if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF) || n < 0x80) {
            return std::nullopt;
        }
        out.insert(out.begin() + i, static_cast<char32_t>(n));
        ++i;
    }
    return out;
}

}  // namespace korvane::url
