// Every case of the web-platform-tests URL data, one test each, so that a failure names its
// input.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "url/url.hpp"
#include "wpt_data.hpp"

namespace korvane::url {
namespace {

using testing::WptCase;

// Cases that cannot pass with this machine's libraries, keyed by input and base (empty
// without one), with the reason.
const std::map<std::pair<std::string, std::string>, std::string> EXCLUDED = {};

std::string describe(const WptCase& c) {
    return "input " + nlohmann::json(c.input).dump() + " base " +
           (c.base ? nlohmann::json(*c.base).dump() : std::string("null"));
}

class WptUrl : public ::testing::TestWithParam<WptCase> {};

TEST(WptData, IsPresent) {
    EXPECT_GT(testing::load_wpt_cases().size(), 800u) << "missing " << KORVANE_WPT_URL_DATA;
}

TEST_P(WptUrl, ParsesAsBrowsersDo) {
    const WptCase& c = GetParam();
    SCOPED_TRACE(describe(c));
    const auto excluded = EXCLUDED.find({c.input, c.base.value_or("")});
    if (excluded != EXCLUDED.end()) {
        GTEST_SKIP() << excluded->second;
    }
    const Result<Url> url = c.base ? parse(c.input, std::string_view(*c.base)) : parse(c.input);
    if (c.failure()) {
        EXPECT_FALSE(url.has_value()) << "parsed as " << url->href();
        return;
    }
    ASSERT_TRUE(url.has_value()) << "failed: " << url.error();
    const auto& e = c.expected;
    EXPECT_EQ(url->href(), e.at("href").get<std::string>());
    EXPECT_EQ(url->protocol(), e.at("protocol").get<std::string>());
    EXPECT_EQ(url->username(), e.at("username").get<std::string>());
    EXPECT_EQ(url->password(), e.at("password").get<std::string>());
    EXPECT_EQ(url->host(), e.at("host").get<std::string>());
    EXPECT_EQ(url->hostname(), e.at("hostname").get<std::string>());
    EXPECT_EQ(url->port(), e.at("port").get<std::string>());
    EXPECT_EQ(url->pathname(), e.at("pathname").get<std::string>());
    EXPECT_EQ(url->search(), e.at("search").get<std::string>());
    EXPECT_EQ(url->hash(), e.at("hash").get<std::string>());
    if (e.contains("origin")) {
        EXPECT_EQ(url->origin(), e.at("origin").get<std::string>());
    }
}

INSTANTIATE_TEST_SUITE_P(UrlTestData, WptUrl, ::testing::ValuesIn(testing::load_wpt_cases()),
                         [](const ::testing::TestParamInfo<WptCase>& info) {
                             return "case" + std::to_string(info.param.index);
                         });

}  // namespace
}  // namespace korvane::url
