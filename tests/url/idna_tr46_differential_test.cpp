// Our IDNA against tr46's (the npm package whose mapping table our tables are generated from)
// for every code point in a few contexts, so that each code point's mapping, status, mark
// property, bidi class, joining type and combining class is read back once. tr46 normalizes
// through Node.js's own ICU, and reads its other properties from tables of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "node_oracle.hpp"
#include "platform/text.hpp"
#include "url/idna.hpp"

namespace korvane::url {
namespace {

std::string utf8(char32_t c) {
    std::string out;
    append_utf8(out, c);
    return out;
}

struct Range {
    char32_t first;
    char32_t last;
};

// tr46 4.1.1 reads joining types and viramas from lists older than its mapping table, in which
// these letters, added or changed up to Unicode 15.0, do not join to the left (ArabicShaping.txt
// of 15.0 gives them R or D: U+0856 MANDAIC LETTER DUSHENNA, U+0870 ARABIC LETTER ALEF WITH
// ATTACHED FATHA, the Old Uyghur and Chorasmian letters) ...
constexpr Range JOINING_UNKNOWN_TO_TR46[] = {
    {0x856, 0x858},     {0x870, 0x882},     {0x886, 0x886},     {0x889, 0x88E},
    {0x8B5, 0x8B5},     {0x8BE, 0x8C8},     {0x10F70, 0x10F81}, {0x10FB0, 0x10FB0},
    {0x10FB2, 0x10FB6}, {0x10FB8, 0x10FBF}, {0x10FC1, 0x10FC4}, {0x10FC9, 0x10FCA}};
// ... and these are no viramas (UnicodeData.txt of 15.0 gives them combining class 9:
// U+1715 TAGALOG SIGN PAMUDPOD, U+11F41 KAWI SIGN KILLER).
constexpr Range VIRAMAS_UNKNOWN_TO_TR46[] = {
    {0x1715, 0x1715}, {0xA82C, 0xA82C}, {0x11070, 0x11070}, {0x1193D, 0x1193E}, {0x11F41, 0x11F42}};

template <std::size_t N>
bool in(const Range (&ranges)[N], char32_t c) {
    return std::any_of(std::begin(ranges), std::end(ranges),
                       [c](const Range& r) { return c >= r.first && c <= r.last; });
}

struct Input {
    std::string domain;
    bool joins_after_non_joiner = false;  // tr46 refuses it where the code point joins
    bool virama_before_joiner = false;    // tr46 refuses it where the code point is a virama
};

// Each code point alone; those of the planes where Unicode 15.0 assigns characters (0 to 3 and
// 14; the others hold nothing or private use) also after a letter; those below U+20000 (every
// script that joins, has a virama or is written right to left) also in a right-to-left label,
// after a joining letter and a non-joiner, and before a joiner.
std::vector<Input> inputs() {
    std::vector<Input> out;
    for (char32_t c = 0x80; c < 0x110000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        const std::string text = utf8(c);
        out.push_back({text});
        if (c < 0x40000 || (c >= 0xE0000 && c < 0xF0000)) {
            out.push_back({"a" + text});
        }
        if (c < 0x20000) {
            out.push_back({"\xd7\x90" + text});  // U+05D0 HEBREW LETTER ALEF
            // U+0628 ARABIC LETTER BEH, U+200C
            out.push_back({"\xd8\xa8\xe2\x80\x8c" + text, in(JOINING_UNKNOWN_TO_TR46, c)});
            out.push_back({"a" + text + "\xe2\x80\x8d", false, in(VIRAMAS_UNKNOWN_TO_TR46, c)});
        }
    }
    return out;
}

TEST(urlIdnaTr46, AgreesOnEveryCodePoint) {
    const std::vector<Input> all = inputs();
    std::vector<std::string> domains;
    domains.reserve(all.size());
    for (const Input& input : all) {
        domains.push_back(input.domain);
    }
    const auto theirs = testing::run_node_oracle(KORVANE_TR46_ORACLE, {KORVANE_TR46_DIR}, domains);
    ASSERT_TRUE(theirs) << theirs.error();
    ASSERT_EQ(theirs->size(), all.size());
    std::size_t differences = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto ours = domain_to_ascii(all[i].domain);
        const std::string& tr46 = (*theirs)[i];  // empty where refused
        const bool agree = ours ? tr46 == *ours : tr46.empty();
        const bool known =
            ours && tr46.empty() && (all[i].joins_after_non_joiner || all[i].virama_before_joiner);
        if (agree || known) {
            continue;
        }
        if (++differences <= 30) {
            ADD_FAILURE() << "domain " << nlohmann::json(all[i].domain).dump() << ": ours "
                          << (ours ? *ours : "refused") << ", tr46 "
                          << (tr46.empty() ? "refused" : tr46);
        }
    }
    EXPECT_EQ(differences, 0u);
}

}  // namespace
}  // namespace korvane::url
