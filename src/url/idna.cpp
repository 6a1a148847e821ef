#include "url/idna.hpp"

#include <algorithm>

#include "platform/text.hpp"
#include "url/ascii.hpp"
#include "url/bidi_rule.hpp"
#include "url/joiner_rule.hpp"
#include "url/nfc.hpp"
#include "url/punycode.hpp"
#include "url/unicode_data.hpp"

namespace korvane::url {
namespace {

using unicode::IdnaStatus;

constexpr std::string_view INVALID_DOMAIN = "invalid domain name";
constexpr std::u32string_view A_LABEL_PREFIX = U"xn--";

bool is_ascii(std::u32string_view text) {
    return std::all_of(text.begin(), text.end(), [](char32_t c) { return c < 0x80; });
}

void append_ascii(std::string& out, std::u32string_view text) {
    for (char32_t c : text) {
        out += static_cast<char>(c);
    }
}

// The labels of a domain, the text between its full stops; an empty domain is one empty label.
template <typename Visit>
bool every_label(std::u32string_view text, Visit visit) {
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find(U'.', start), text.size());
        if (!visit(text.substr(start, end - start), end == text.size())) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// Every code point through the IDNA mapping table; false at a disallowed one.
bool map_domain(std::string_view domain, std::u32string& out) {
    const std::u32string input = utf8_code_points(domain);
    out.reserve(input.size());
    for (char32_t c : input) {
        if (c < 0x80) {
            // With the STD3 rules off every ASCII character is valid but the capitals.
            out += static_cast<char32_t>(ascii_lower(static_cast<char>(c)));
            continue;
        }
        switch (unicode::properties(c).status()) {
            case IdnaStatus::valid:
                out += c;
                break;
            case IdnaStatus::mapped:
                out += unicode::idna_mapping(c);
                break;
            case IdnaStatus::ignored:
                break;
            case IdnaStatus::disallowed:
                return false;
        }
    }
    return true;
}

// The validity criteria for non-transitional processing with CheckHyphens off and
// CheckJoiners on; the bidi rule is checked once the whole domain is known.
// `from_a_label`: the label is the decoding of an "xn--" label, which was not mapped or
// normalized, and must not be one again.
bool is_valid_label(std::u32string_view label, bool from_a_label) {
    if (label.empty()) {
        return true;
    }
    if (from_a_label && (!is_nfc(label) || label.starts_with(A_LABEL_PREFIX) ||
                         label.find(U'.') != std::u32string_view::npos)) {
        return false;
    }
    if (unicode::properties(label.front()).is_mark()) {
        return false;
    }
    bool has_joiner = false;
    for (char32_t c : label) {
        if (unicode::properties(c).status() != IdnaStatus::valid) {
            return false;
        }
        has_joiner = has_joiner || c == 0x200C || c == 0x200D;
    }
    return !has_joiner || keeps_joiner_rules(label);
}

// The Unicode form of an "xn--" label (after the prefix), when it is valid Punycode of a label
// that is not empty and not all ASCII.
std::optional<std::u32string> decode_a_label(std::u32string_view label) {
    if (!is_ascii(label)) {
        return std::nullopt;
    }
    std::string ascii;
    append_ascii(ascii, label.substr(A_LABEL_PREFIX.size()));
    auto decoded = punycode_decode(ascii);
    if (!decoded || decoded->empty() || is_ascii(*decoded)) {
        return std::nullopt;
    }
    return decoded;
}

// Appends the label's ASCII form once it is valid; tells when it is right-to-left.
bool append_ascii_label(std::string& out, std::u32string_view label, bool& right_to_left) {
    if (label.starts_with(A_LABEL_PREFIX)) {
        const auto decoded = decode_a_label(label);
        if (!decoded || !is_valid_label(*decoded, true)) {
            return false;
        }
        right_to_left = right_to_left || has_right_to_left(*decoded);
        append_ascii(out, label);
        return true;
    }
    if (!is_valid_label(label, false)) {
        return false;
    }
    if (is_ascii(label)) {
        append_ascii(out, label);
        return true;
    }
    right_to_left = right_to_left || has_right_to_left(label);
    const auto encoded = punycode_encode(label);
    if (!encoded) {
        return false;
    }
    out += "xn--";
    out += *encoded;
    return true;
}

// In a domain with a right-to-left label every label, decoded, keeps the bidi rule.
bool keeps_bidi_rule_throughout(std::u32string_view domain) {
    return every_label(domain, [](std::u32string_view label, bool) {
        if (label.starts_with(A_LABEL_PREFIX)) {
            const auto decoded = decode_a_label(label);
            return decoded && keeps_bidi_rule(*decoded);
        }
        return keeps_bidi_rule(label);
    });
}

}  // namespace

Result<std::string> domain_to_ascii(std::string_view domain) {
    std::u32string text;
    if (!map_domain(domain, text)) {
        return fail(std::string(INVALID_DOMAIN));
    }
    to_nfc(text);
    std::string out;
    out.reserve(text.size() + 8);
    bool right_to_left = false;
    const bool valid = every_label(text, [&](std::u32string_view label, bool last) {
        if (!append_ascii_label(out, label, right_to_left)) {
            return false;
        }
        if (!last) {
            out += '.';
        }
        return true;
    });
    if (!valid || (right_to_left && !keeps_bidi_rule_throughout(text))) {
        return fail(std::string(INVALID_DOMAIN));
    }
    if (out.empty()) {
        return fail("empty host");
    }
    return out;
}

}  // namespace korvane::url
