#include "platform/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace korvane {
namespace {

const std::string FFFD = "\xEF\xBF\xBD";

struct LossyCase {
    std::string bytes;
    std::string expected;
};

TEST(Utf8Lossy, ReplacesEachMaximalIllFormedSubpart) {
    const LossyCase cases[] = {
        {"plain", "plain"},
        {"\xC3\xA4", "\xC3\xA4"},                  // valid two-byte
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // valid four-byte
        {"a\xFF"
         "b",
         "a" + FFFD + "b"},                    // invalid lead byte
        {"\xC0\xAF", FFFD + FFFD},             // overlong: two replacements
        {"\xED\xA0\x80", FFFD + FFFD + FFFD},  // encoded surrogate
        {"\xE2\x82", FFFD},                    // truncated at the end: one
        {"\xE2\x82"
         "A",
         FFFD + "A"},                                      // truncated in the middle
        {"\xF4\x90\x80\x80", FFFD + FFFD + FFFD + FFFD},   // above U+10FFFF
        {"\x80\x80", FFFD + FFFD},                         // lone continuation bytes
        {std::string("a\0b", 3), std::string("a\0b", 3)},  // NUL is valid
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_lossy(c.bytes), c.expected) << testing::PrintToString(c.bytes);
        EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.expected) << testing::PrintToString(c.bytes);
        // The scalar values, encoded again, are the repaired text.
        std::string encoded;
        for (const char32_t code_point : utf8_code_points(c.bytes)) {
            append_utf8(encoded, code_point);
        }
        EXPECT_EQ(encoded, c.expected) << testing::PrintToString(c.bytes);
    }
    EXPECT_EQ(utf8_code_points("a\xC2\xA0\xE3\x80\x80\xFF"), U"a\u00A0\u3000\uFFFD");
}

TEST(Utf16Lossy, DecodesPairsAndReplacesLoneSurrogates) {
    const LossyCase cases[] = {
        {std::string("a\0b\0", 4), "ab"},
        {std::string("\xE4\0", 2), "\xC3\xA4"},
        {std::string("\x3D\xD8\x00\xDE", 4), "\xF0\x9F\x98\x80"},  // U+1F600 as a pair
        {std::string("\x3D\xD8"
                     "a\0",
                     4),
         FFFD + "a"},  // high surrogate alone
        {std::string("\x00\xDE"
                     "a\0",
                     4),
         FFFD + "a"},                          // low surrogate alone
        {"\x3D\xD8", FFFD},                    // high surrogate at the end
        {std::string("a\0b", 3), "a" + FFFD},  // odd trailing byte
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf16le_lossy(c.bytes), c.expected) << testing::PrintToString(c.bytes);
    }
}

TEST(Trim, RemovesUnicodeWhiteSpaceOnly) {
    const std::pair<std::string, std::string> cases[] = {
        {"  name\r\n", "name"},
        {"\t\v\f x y \x0B", "x y"},
        {"\xC2\xA0"
         "a"
         "\xE3\x80\x80",
         "a"},  // no-break space, ideographic space
        {"\xE2\x80\x8B"
         "a",
         "\xE2\x80\x8B"
         "a"},  // zero-width space is not white space
        {"\xE2\x80\xA8"
         "a"
         "\xE2\x80\x8A",
         "a"},  // line separator, hair space
        {"   ", ""},
        {"", ""},
        {"a\xFF ", "a\xFF"},  // invalid bytes stop nothing at the end
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(trim(in), out) << testing::PrintToString(in);
    }
}

TEST(ToLowerAscii, LeavesNonAsciiAlone) {
    EXPECT_EQ(to_lower_ascii("AbC-\xC3\x84"), "abc-\xC3\x84");
}

}  // namespace
}  // namespace korvane
