#include "url/idna.hpp"

#include <idn2.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "platform/text.hpp"
#include "url/ascii.hpp"
#include "url/punycode.hpp"

namespace korvane::url {
namespace {

constexpr std::string_view INVALID_DOMAIN = "invalid domain name";

// Decodes text that is known to be valid UTF-8.
std::u32string to_code_points(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t cp = length == 1   ? lead
                      : length == 2 ? lead & 0x1F
                      : length == 3 ? lead & 0x0F
                                    : lead & 0x07;
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        out += cp;
        i += length;
    }
    return out;
}

std::string to_utf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char32_t cp : text) {
        append_utf8(out, cp);
    }
    return out;
}

bool is_ascii(std::u32string_view text) {
    return std::all_of(text.begin(), text.end(), [](char32_t c) { return c < 0x80; });
}

bool starts_with_xn(std::u32string_view label) {
    return label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' &&
           label[2] == '-' && label[3] == '-';
}

// The characters that UTS #46 reads as label separators.
bool is_label_separator(char32_t c) {
    return c == '.' || c == 0x3002 || c == 0xFF0E || c == 0xFF61;
}

// The hyphen and the two characters that map to it.
bool maps_to_hyphen(char32_t c) {
    return c == '-' || c == 0xFE63 || c == 0xFF0D;
}

// The low line and the characters that map to it.
bool maps_to_low_line(char32_t c) {
    return c == '_' || c == 0xFE33 || c == 0xFE34 || (c >= 0xFE4D && c <= 0xFE4F) || c == 0xFF3F;
}

struct MapResult {
    int rc = IDN2_OK;
    std::u32string mapped;
};

// One libidn2 run over a label; on success, its output with every "xn--" label decoded again,
// that is the label mapped, normalized and checked by libidn2.
MapResult run_idn2(std::u32string_view label, int flags) {
    const std::string input = to_utf8(label);
    std::uint8_t* raw = nullptr;
    const int rc =
        idn2_lookup_u8(reinterpret_cast<const std::uint8_t*>(input.c_str()), &raw, flags);
    if (rc != IDN2_OK) {
        return {rc, {}};
    }
    const std::unique_ptr<std::uint8_t, decltype(&idn2_free)> owner(raw, &idn2_free);
    const std::string_view ascii(reinterpret_cast<const char*>(raw));
    MapResult result;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = ascii.find('.', start);
        const std::string_view piece = ascii.substr(start, dot - start);
        if (piece.size() >= 4 && piece.substr(0, 4) == "xn--") {
            auto decoded = punycode_decode(piece.substr(4));
            if (!decoded) {
                return {IDN2_PUNYCODE_BAD_INPUT, {}};
            }
            result.mapped += *decoded;
        } else {
            result.mapped.append(piece.begin(), piece.end());
        }
        if (dot == std::string_view::npos) {
            break;
        }
        result.mapped += U'.';
        start = dot + 1;
    }
    return result;
}

bool is_hyphen_error(int rc) {
    return rc == IDN2_2HYPHEN || rc == IDN2_HYPHEN_STARTEND;
}

// Refusals from libidn2's IDNA2008 tables that UTS #46 does not make (symbols such as U+2615).
bool is_idna2008_only_error(int rc) {
    return rc == IDN2_DISALLOWED || rc == IDN2_UNASSIGNED || rc == IDN2_CONTEXTO ||
           rc == IDN2_CONTEXTO_NO_RULE;
}

// DNS length limits, which URL hosts do not have.
bool is_length_error(int rc) {
    return rc == IDN2_TOO_BIG_LABEL || rc == IDN2_TOO_BIG_DOMAIN || rc == IDN2_PUNYCODE_BIG_OUTPUT;
}

// Stand-ins for the deviation characters while transitional processing maps a label: valid
// Latin letters (bidi class L, not combining, mapped to themselves) that transitional
// processing keeps.
constexpr std::pair<char32_t, char32_t> DEVIATION_STAND_INS[] = {
    {0xDF, 0x1C0}, {0x3C2, 0x1C1}, {0x200C, 0x1C2}, {0x200D, 0x1C3}};

// The label mapped and checked by libidn2, non-transitionally.
//
// libidn2's lookup also applies the IDNA2008 tables, which refuse symbols that UTS #46 allows
// (U+2615). For such a label the checks are made on a copy whose refused characters are
// written as low lines (both are neutral for libidn2's bidi test, and neither joins), and the
// mapping comes from transitional processing, which skips those tables, with the deviation
// characters held by stand-ins so that they are kept as non-transitional processing keeps them.
MapResult map_directly(std::u32string_view label) {
    MapResult result = run_idn2(label, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
    if (!is_idna2008_only_error(result.rc)) {
        return result;
    }
    std::u32string checked(label);
    for (char32_t& c : checked) {
        if (c >= 0x80 &&
            is_idna2008_only_error(run_idn2(std::u32string_view(&c, 1), IDN2_NONTRANSITIONAL).rc)) {
            c = U'_';
        }
    }
    MapResult check = run_idn2(checked, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
    if (check.rc != IDN2_OK) {
        return check;
    }
    std::u32string held(label);
    for (const auto& [deviation, stand_in] : DEVIATION_STAND_INS) {
        if (held.find(stand_in) != std::u32string::npos) {
            return result;
        }
        std::replace(held.begin(), held.end(), deviation, stand_in);
    }
    MapResult transitional = run_idn2(held, IDN2_TRANSITIONAL | IDN2_NFC_INPUT);
    for (const auto& [deviation, stand_in] : DEVIATION_STAND_INS) {
        std::replace(transitional.mapped.begin(), transitional.mapped.end(), stand_in, deviation);
    }
    return transitional;
}

MapResult map_label(std::u32string_view label, bool split_allowed);

// libidn2 always checks hyphens (CheckHyphens on). For every other check libidn2 makes, a low
// line behaves as a hyphen does (its bidi test treats classes ES and ON alike; neither joins
// nor combines), so the label is mapped with its hyphens written as low lines, which are then
// turned back.
MapResult map_with_low_line_for_hyphen(std::u32string_view label, bool split_allowed) {
    std::u32string substituted(label);
    std::replace_if(substituted.begin(), substituted.end(), maps_to_hyphen, U'_');
    MapResult result = map_label(substituted, split_allowed);
    std::replace(result.mapped.begin(), result.mapped.end(), U'_', U'-');
    return result;
}

// Letters (and digits) that never combine with what precedes them under NFC, nor map to
// anything that does: ASCII, Latin, Greek, Cyrillic, Hebrew and Arabic letters, kana, CJK
// ideographs, Hangul syllables and fullwidth letters and digits.
bool is_composition_safe_letter(char32_t c) {
    if (c < 0x80) {
        return is_ascii_alphanumeric(static_cast<char>(c));
    }
    return (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x388 && c <= 0x3FF) ||
           (c >= 0x400 && c <= 0x481) || (c >= 0x48A && c <= 0x52F) || (c >= 0x5D0 && c <= 0x5EA) ||
           (c >= 0x620 && c <= 0x64A) || (c >= 0x3041 && c <= 0x3096) ||
           (c >= 0x30A1 && c <= 0x30FA) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xFF10 && c <= 0xFF19) ||
           (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A);
}

// libidn2 keeps DNS length limits, which it tests only after a label has passed every other
// check. Such a label is mapped in pieces cut between two letters that cannot combine across
// the cut, so that normalizing the pieces apart gives the same text as normalizing it whole.
MapResult map_in_pieces(std::u32string_view label) {
    constexpr std::size_t PIECE = 12;  // short enough for libidn2's 63-byte labels
    MapResult result;
    std::size_t start = 0;
    while (start < label.size()) {
        std::size_t end = start + 1;
        while (end < label.size() &&
               !(end - start >= PIECE && is_composition_safe_letter(label[end - 1]) &&
                 is_composition_safe_letter(label[end]))) {
            ++end;
        }
        MapResult mapped = map_label(label.substr(start, end - start), false);
        if (mapped.rc != IDN2_OK) {
            return mapped;
        }
        result.mapped += mapped.mapped;
        start = end;
    }
    return result;
}

MapResult map_label(std::u32string_view label, bool split_allowed) {
    MapResult result = map_directly(label);
    if (result.rc == IDN2_OK) {
        return result;
    }
    if (is_hyphen_error(result.rc) && std::any_of(label.begin(), label.end(), maps_to_hyphen) &&
        std::none_of(label.begin(), label.end(), maps_to_low_line)) {
        MapResult substituted = map_with_low_line_for_hyphen(label, split_allowed);
        if (substituted.rc == IDN2_OK || !is_length_error(substituted.rc)) {
            return substituted;
        }
        result = substituted;
    }
    if (is_length_error(result.rc) && split_allowed) {
        return map_in_pieces(label);
    }
    return result;
}

bool is_valid_a_label(std::string_view label);

// Appends one mapped label (no dots) in ASCII form.
bool append_ascii_label(std::string& out, std::u32string_view label) {
    if (is_ascii(label)) {
        const std::size_t start = out.size();
        for (char32_t c : label) {
            out += static_cast<char>(c);
        }
        return !starts_with_xn(label) || is_valid_a_label(std::string_view(out).substr(start));
    }
    // With CheckHyphens off a label must still not look like an A-label.
    if (starts_with_xn(label)) {
        return false;
    }
    auto encoded = punycode_encode(label);
    if (!encoded) {
        return false;
    }
    out += "xn--";
    out += *encoded;
    return true;
}

// An ASCII label beginning with "xn--" must decode to a label that is already in its mapped,
// normalized, valid form.
bool is_valid_a_label(std::string_view label) {
    auto decoded = punycode_decode(label.substr(4));
    if (!decoded || decoded->empty() || is_ascii(*decoded) || starts_with_xn(*decoded)) {
        return false;
    }
    if (std::any_of(decoded->begin(), decoded->end(), is_label_separator)) {
        return false;
    }
    const MapResult mapped = map_label(*decoded, true);
    return mapped.rc == IDN2_OK && mapped.mapped == *decoded;
}

}  // namespace

Result<std::string> domain_to_ascii(std::string_view domain) {
    const std::u32string code_points = to_code_points(domain);
    std::string out;
    out.reserve(domain.size() + 8);
    std::size_t start = 0;
    while (true) {
        std::size_t end = start;
        while (end < code_points.size() && !is_label_separator(code_points[end])) {
            ++end;
        }
        const std::u32string_view label =
            std::u32string_view(code_points).substr(start, end - start);
        if (is_ascii(label)) {
            const std::size_t label_start = out.size();
            for (char32_t c : label) {
                out += ascii_lower(static_cast<char>(c));
            }
            if (starts_with_xn(label) &&
                !is_valid_a_label(std::string_view(out).substr(label_start))) {
                return fail(std::string(INVALID_DOMAIN));
            }
        } else {
            const MapResult mapped = map_label(label, true);
            if (mapped.rc != IDN2_OK) {
                return fail(std::string(INVALID_DOMAIN));
            }
            // Mapping may have produced full stops, so the result can be several labels.
            std::size_t piece_start = 0;
            const std::u32string_view text(mapped.mapped);
            while (true) {
                const std::size_t dot = text.find(U'.', piece_start);
                const std::u32string_view piece = text.substr(piece_start, dot - piece_start);
                if (!append_ascii_label(out, piece)) {
                    return fail(std::string(INVALID_DOMAIN));
                }
                if (dot == std::u32string_view::npos) {
                    break;
                }
                out += '.';
                piece_start = dot + 1;
            }
        }
        if (end == code_points.size()) {
            break;
        }
        out += '.';
        start = end + 1;
    }
    if (out.empty()) {
        return fail("empty host");
    }
    return out;
}

}  // namespace korvane::url
