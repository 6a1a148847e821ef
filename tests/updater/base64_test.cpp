#include "updater/base64.hpp"

#include <gtest/gtest.h>

#include <string>

namespace korvane {
namespace {

TEST(Base64, DecodesCanonicalText) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},        {"Zg==", "f"},        {"Zm8=", "fo"},
        {"Zm9v", "foo"}, {"Zm9vYg==", "foob"}, {"+/8A", std::string("\xfb\xff\x00", 3)},
    };
    for (const auto& [text, bytes] : cases) {
        EXPECT_EQ(decode_base64(text), bytes) << text;
    }
}

TEST(Base64, RefusesEverythingElse) {
    for (const std::string text : {"Zg", "Zg=", "Zg===", "Z===", "Zh==", "Zm9=", "Zm 9v", "Zm9v\n",
                                   "Zm-_", "=Zm9", "Zg==Zm9v"}) {
        EXPECT_FALSE(decode_base64(text)) << text;
    }
}

}  // namespace
}  // namespace korvane
