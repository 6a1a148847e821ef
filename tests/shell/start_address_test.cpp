#include "shell/start_address.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(AppStartUrl, Forms) {
    using O = std::optional<std::string>;
    const std::tuple<std::string, O, O, std::string> cases[] = {
        {"https://app.example/", "a b", "/",
         "https://app.example/desktop-unlock?ticket=a%20b&next=%2F"},
        {"https://app.example//", "t", O{}, "https://app.example/desktop-unlock?ticket=t"},
        {"https://app.example", "", O{}, "https://app.example/desktop-unlock?ticket="},
        {"https://app.example/", O{}, "/onboarding/local", "https://app.example/onboarding/local"},
        {"https://app.example/", O{}, "/a b?c", "https://app.example/a b?c"},
        {"https://app.example///", O{}, O{}, "https://app.example"},
        {"", O{}, O{}, ""},
    };
    for (const auto& [base, ticket, target, expected] : cases) {
        EXPECT_EQ(app_start_url(base, ticket, target), expected);
    }
}

TEST(PercentEncodeComponent, UnreservedStayOthersBecomeUpperHex) {
    EXPECT_EQ(percent_encode_component("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(percent_encode_component("\xC3\xA4"), "%C3%A4");
    EXPECT_EQ(percent_encode_component("%/&=+ #?"), "%25%2F%26%3D%2B%20%23%3F");
    EXPECT_EQ(percent_encode_component(std::string("\0\xff", 2)), "%00%FF");
    EXPECT_EQ(percent_encode_component(""), "");
}

TEST(PercentEncodeComponent, EveryByteOutsideTheUnreservedOnesIsEscaped) {
    const std::string_view unreserved =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    for (int byte = 0; byte < 256; ++byte) {
        const std::string one(1, static_cast<char>(byte));
        const bool plain = unreserved.find(one) != std::string_view::npos;
        EXPECT_EQ(percent_encode_component(one), plain ? one : fmt::format("%{:02X}", byte))
            << "byte " << byte;
    }
}

}  // namespace
}  // namespace korvane
