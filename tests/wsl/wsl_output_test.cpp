#include "wsl/wsl_output.hpp"

#include <gtest/gtest.h>

namespace korvane {
namespace {

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

TEST(DecodeWslOutput, TellsUtf16FromUtf8) {
    const std::pair<std::string, std::string> cases[] = {
        {bytes({0xFF, 0xFE, 0x61, 0x00}), "a"},               // mark dropped
        {bytes({0x61, 0x00, 0x62, 0x00}), "ab"},              // zero high byte, no mark
        {bytes({0x61, 0x00, 0x62}), std::string("a\0b", 3)},  // odd length: UTF-8
        {bytes({0xFF, 0xFE, 0x61}),
         "\xEF\xBF\xBD\xEF\xBF\xBD"
         "a"},       // mark but odd: UTF-8
        {"a", "a"},  // a single byte
        {"", ""},
        {"Ubuntu\r\n", "Ubuntu\r\n"},              // plain ASCII
        {"\xC3\xA4\xC3\xB6", "\xC3\xA4\xC3\xB6"},  // UTF-8 letters
        // Eight units with non-zero high bytes, then one with a zero: looked at no further.
        {bytes({0x41, 0x30, 0x41, 0x30, 0x41, 0x30, 0x41, 0x30, 0x41, 0x30, 0x41, 0x30, 0x41, 0x30,
                0x41, 0x30, 0x61, 0x00}),
         "A0A0A0A0A0A0A0A0a" + std::string(1, '\0')},
        // The zero high byte in the eighth unit still counts.
        {bytes({0x41, 0x30, 0x41, 0x30, 0x41, 0x30, 0x41, 0x30, 0x41, 0x30, 0x41, 0x30, 0x41, 0x30,
                0x61, 0x00}),
         "\xE3\x81\x81\xE3\x81\x81\xE3\x81\x81\xE3\x81\x81\xE3\x81\x81\xE3\x81\x81\xE3\x81\x81"
         "a"},
        {bytes({0x00, 0xD8, 0x61, 0x00}),
         "\xEF\xBF\xBD"
         "a"},  // unpaired surrogate
        // A surrogate pair has no zero high byte, so without a mark it reads as (broken) UTF-8.
        {bytes({0x3D, 0xD8, 0x00, 0xDE}), "=\xEF\xBF\xBD" + std::string(1, '\0') + "\xEF\xBF\xBD"},
        {bytes({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}), "\xF0\x9F\x98\x80"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(decode_wsl_output(in), out) << ::testing::PrintToString(in);
    }
}

}  // namespace
}  // namespace korvane
