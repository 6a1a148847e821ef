#pragma once
// The web-platform-tests URL cases (tests/url/wpt/urltestdata.json), read at run time.

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace korvane::url::testing {

// NOLINTNEXTLINE(bugprone-exception-escape): nlohmann::json moves without throwing
struct WptCase {
    std::size_t index = 0;  // position among the cases, comments not counted
    std::string input;
    std::optional<std::string> base;
    nlohmann::json expected;  // the case's object: "failure", or "href" and the parts

    bool failure() const { return expected.value("failure", false); }
};

inline std::vector<WptCase> load_wpt_cases() {
    std::ifstream in(KORVANE_WPT_URL_DATA);
    std::vector<WptCase> cases;
    if (!in) {
        return cases;
    }
    const nlohmann::json data = nlohmann::json::parse(in);
    for (const auto& entry : data) {
        if (!entry.is_object()) {
            continue;  // a comment
        }
        WptCase c;
        c.index = cases.size();
        c.input = entry.at("input").get<std::string>();
        if (entry.contains("base") && entry.at("base").is_string()) {
            c.base = entry.at("base").get<std::string>();
        }
        c.expected = entry;
        cases.push_back(std::move(c));
    }
    return cases;
}

}  // namespace korvane::url::testing
