#include "updater/semver.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane {
namespace {

SemVer version(const std::string& text) {
    auto parsed = parse_semver(text);
    EXPECT_TRUE(parsed) << text << ": " << parsed.error();
    return parsed.value_or(SemVer{});
}

TEST(SemVer, ReadsTheParts) {
    const SemVer read = version("10.20.30-rc.1+build.5");
    EXPECT_EQ(read.major, 10u);
    EXPECT_EQ(read.minor, 20u);
    EXPECT_EQ(read.patch, 30u);
    EXPECT_EQ(read.pre_release, (std::vector<std::string>{"rc", "1"}));
}

TEST(SemVer, OrdersByPrecedence) {
    // Each version ranks strictly above the one before it (semver.org's own chain, and the
    // number comparisons that a text comparison would get wrong).
    const std::vector<std::string> ascending = {
        "0.1.9",       "0.1.10",        "0.1.45",
        "0.1.46-rc.1", "0.1.46",        "0.2.0",
        "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
        "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
        "1.0.0-rc.1",  "1.0.0",         "2.0.0",
        "10.0.0",
    };
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        EXPECT_LT(version(ascending[i]), version(ascending[i + 1]))
            << ascending[i] << " < " << ascending[i + 1];
        EXPECT_GT(version(ascending[i + 1]), version(ascending[i]));
    }
}

TEST(SemVer, BuildMetadataHasNoPrecedence) {
    EXPECT_EQ(version("1.2.3+a"), version("1.2.3+b.7"));
    EXPECT_EQ(version("1.2.3-x+a"), version("1.2.3-x"));
}

TEST(SemVer, RefusesWhatIsNotASemanticVersion) {
    for (const std::string text :
         {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-01", "1.2.3-a..b",
          "1.2.3+", "1.2.3+a..b", "v1.2.3", " 1.2.3", "1.2.3 ", "1.2.3-a_b", "-1.2.3",
          "99999999999999999999.0.0"}) {
        const auto parsed = parse_semver(text);
        ASSERT_FALSE(parsed) << '"' << text << '"';
        EXPECT_EQ(parsed.error(), "\"" + text + "\" ist keine semantische Version");
    }
}

}  // namespace
}  // namespace korvane
