// Every case of the web-platform-tests URL data.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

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

// Checks one case; every mismatch is reported with the case's input and base.
void check_case(const WptCase& c) {
    SCOPED_TRACE(describe(c));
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

// One test for the whole file (each case a process of its own would cost more than the
// parsing); a failure names the case's input and base.
TEST(urlWpt, EveryCaseParsesAsBrowsersParseIt) {
    const std::vector<WptCase> cases = testing::load_wpt_cases();
    ASSERT_GT(cases.size(), 800u) << "missing or short: " << KORVANE_WPT_URL_DATA;
    std::size_t checked = 0;
    for (const WptCase& c : cases) {
        if (EXCLUDED.contains({c.input, c.base.value_or("")})) {
            continue;
        }
        check_case(c);
        ++checked;
    }
    EXPECT_EQ(checked + EXCLUDED.size(), cases.size()) << "an excluded case is not in the data";
}

}  // namespace
}  // namespace korvane::url
