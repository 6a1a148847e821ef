// Our parser against Node.js's WHATWG URL on the same inputs: the wpt inputs, mutations of
// them, and generated URLs, from a fixed seed. Node runs once, as a real child process, over
// the whole batch.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "node_oracle.hpp"
#include "probe_generator.hpp"
#include "url/punycode.hpp"
#include "url/url.hpp"
#include "wpt_data.hpp"

namespace korvane::url {
namespace {

using testing::Probe;

constexpr std::uint64_t SEED = 20240615;
constexpr std::size_t GENERATED = 30000;

std::optional<std::string> ours(const Probe& p) {
    const auto url = p.base ? parse(p.input, std::string_view(*p.base)) : parse(p.input);
    return url ? std::optional<std::string>(url->href()) : std::nullopt;
}

std::vector<std::optional<std::string>> node_results(const std::vector<Probe>& probes) {
    std::vector<std::string> inputs;
    inputs.reserve(probes.size());
    for (const Probe& p : probes) {
        inputs.push_back(nlohmann::json{
            {"input", p.input}, {"base", p.base ? nlohmann::json(*p.base) : nlohmann::json()}}
                             .dump());
    }
    const auto lines = testing::run_node_oracle(KORVANE_NODE_URL_ORACLE, {}, inputs);
    std::vector<std::optional<std::string>> results;
    if (!lines) {
        ADD_FAILURE() << lines.error();
        return results;
    }
    for (const std::string& text : *lines) {
        const auto line = nlohmann::json::parse(text);
        results.push_back(line.contains("href") ? std::optional(line.at("href").get<std::string>())
                                                : std::nullopt);
    }
    return results;
}

std::string show(const std::optional<std::string>& href) {
    return href ? nlohmann::json(*href).dump() : std::string("failure");
}

// Where Node.js 20 (its URL parser and IDNA) differs from the URL standard. Each known
// difference is a rewrite of our result into Node's or a condition for Node accepting what we
// refuse; a difference that none explains fails the test.
enum class Known {
    caret_in_path,
    space_before_query,
    dot_dot_first_segment,
    opaque_base,
    bidi,
    ascii_a_label
};

struct KnownDifference {
    Known kind;
    const char* reason;
};

constexpr KnownDifference KNOWN[] = {
    {Known::caret_in_path,
     "\"^\" in a path is escaped (the path percent-encode set holds it, as the wpt data "
     "expects); Node 20 leaves it as it is"},
    {Known::space_before_query,
     "a space that ends an opaque path before \"?\" or \"#\" is written \"%20\" (as the wpt "
     "data expects); Node 20 keeps the space"},
    {Known::dot_dot_first_segment,
     "\"..\" as the only segment of a non-special path leaves the empty segment (\"sc://h/..\" "
     "is \"sc://h/\"); Node 20 drops it"},
    {Known::opaque_base,
     "a relative input needs a base without an opaque path unless it starts with \"#\"; Node 20 "
     "resolves any input that contains a \"#\" against such a base"},
    {Known::bidi,
     "UTS #46 CheckBidi refuses labels of a right-to-left domain that break RFC 5893 "
     "(\"1\xd7\x90\", "
     "\"\xd9\xa1\xd9\xa2\"); Node 20's IDNA lets them through"},
    {Known::ascii_a_label,
     "UTS #46 (Unicode 15.1) refuses an \"xn--\" label that decodes to plain ASCII "
     "(\"xn--ab-\"); Node 20's IDNA accepts it"},
};

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

bool has_right_to_left_letter(std::string_view text) {
    // Hebrew, Arabic, Syriac, Thaana, NKo and the Hebrew and Arabic presentation forms, in UTF-8.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        const auto a = static_cast<unsigned char>(text[i]);
        if ((a >= 0xD6 && a <= 0xDF) ||
            (a == 0xEF && static_cast<unsigned char>(text[i + 1]) >= 0xAC)) {
            return true;
        }
    }
    return false;
}

// True when Node's host has an "xn--" label that decodes to ASCII only.
bool has_ascii_a_label(const std::string& node_href) {
    std::string_view rest(node_href);
    const std::size_t slashes = rest.find("//");
    if (slashes == std::string_view::npos) {
        return false;
    }
    rest.remove_prefix(slashes + 2);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
        rest.remove_prefix(at + 1);
    }
    for (std::size_t start = 0; start <= rest.size();) {
        std::size_t end = rest.find_first_of(".:", start);
        end = end == std::string_view::npos ? rest.size() : end;
        const std::string_view label = rest.substr(start, end - start);
        if (label.starts_with("xn--")) {
            const auto decoded = punycode_decode(label.substr(4));
            if (decoded && std::all_of(decoded->begin(), decoded->end(),
                                       [](char32_t c) { return c < 0x80; })) {
                return true;
            }
        }
        start = end + 1;
    }
    return false;
}

// The known differences that turn our result into Node's, or nothing when they do not.
std::optional<std::vector<Known>> explain(const Probe& p, const std::optional<std::string>& node) {
    const auto url = p.base ? parse(p.input, std::string_view(*p.base)) : parse(p.input);
    std::vector<Known> kinds;
    if (url && node) {
        const std::string href(url->href());
        std::string path(url->pathname());
        const std::size_t tail = (url->query() ? url->query()->size() + 1 : 0) +
                                 (url->fragment() ? url->fragment()->size() + 1 : 0);
        const std::size_t path_start = href.size() - tail - url->pathname().size();
        if (p.input.find('^') != std::string::npos && path.find("%5E") != std::string::npos) {
            replace_all(path, "%5E", "^");
            kinds.push_back(Known::caret_in_path);
        }
        if (url->has_opaque_path() && path.ends_with("%20") && (url->query() || url->fragment())) {
            path.replace(path.size() - 3, 3, " ");
            kinds.push_back(Known::space_before_query);
        }
        const std::string input = lower(p.input);
        if (!url->is_special() && path == "/" &&
            (input.find("..") != std::string::npos || input.find(".%2e") != std::string::npos ||
             input.find("%2e.") != std::string::npos ||
             input.find("%2e%2e") != std::string::npos)) {
            path.clear();
            kinds.push_back(Known::dot_dot_first_segment);
        }
        std::string rewritten = href.substr(0, path_start);
        rewritten += path;
        rewritten += std::string_view(href).substr(href.size() - tail);
        return rewritten == *node && !kinds.empty() ? std::optional(kinds) : std::nullopt;
    }
    if (!url && node) {
        const auto base = p.base ? parse(*p.base) : Result<Url>(fail("no base"));
        // The first character after the blanks and controls the parser trims.
        const auto first = std::find_if(p.input.begin(), p.input.end(), [](char c) {
            return static_cast<unsigned char>(c) > 0x20;
        });
        const bool starts_with_hash = first != p.input.end() && *first == '#';
        if (base && base->has_opaque_path() && !starts_with_hash &&
            p.input.find('#') != std::string::npos) {
            return std::vector{Known::opaque_base};
        }
        if (url.error() == "invalid domain name" && has_right_to_left_letter(p.input)) {
            return std::vector{Known::bidi};
        }
        if (url.error() == "invalid domain name" && has_ascii_a_label(*node)) {
            return std::vector{Known::ascii_a_label};
        }
    }
    return std::nullopt;
}

TEST(urlNodeDifferential, AgreesWithNodeOnEveryGeneratedInput) {
    std::vector<Probe> seeds;
    for (const auto& c : testing::load_wpt_cases()) {
        seeds.push_back({c.input, c.base});
    }
    ASSERT_FALSE(seeds.empty());
    const std::vector<Probe> probes = testing::generate_probes(seeds, SEED, GENERATED);
    const auto theirs = node_results(probes);
    ASSERT_EQ(theirs.size(), probes.size());

    std::map<Known, std::size_t> explained;
    std::size_t unexplained = 0;
    for (std::size_t i = 0; i < probes.size(); ++i) {
        if (ours(probes[i]) == theirs[i]) {
            continue;
        }
        if (const auto kinds = explain(probes[i], theirs[i])) {
            for (Known kind : *kinds) {
                ++explained[kind];
            }
            continue;
        }
        if (++unexplained <= 50) {
            ADD_FAILURE() << "input " << nlohmann::json(probes[i].input).dump() << " base "
                          << (probes[i].base ? nlohmann::json(*probes[i].base).dump() : "null")
                          << "\n  ours: " << show(ours(probes[i]))
                          << "\n  node: " << show(theirs[i]);
        }
    }
    EXPECT_EQ(unexplained, 0u);
    std::cout << probes.size() << " inputs compared with Node.js\n";
    for (const auto& known : KNOWN) {
        std::cout << "  " << explained[known.kind] << " differ where " << known.reason << "\n";
    }
}

// One input of each known difference: ours follows the standard, Node 20 gives the other.
TEST(urlNodeDifferential, KnownDifferencesFollowTheStandard) {
    struct Case {
        const char* input;
        const char* base;
        const char* ours;  // nullptr: refused
        const char* node;
    };
    const Case cases[] = {
        {"https://h/a^b", nullptr, "https://h/a%5Eb", "https://h/a^b"},
        {"sc:opaque ?q", nullptr, "sc:opaque%20?q", "sc:opaque ?q"},
        {"sc://h/..", nullptr, "sc://h/", "sc://h"},
        {"x#y", "mailto:a@b", nullptr, "mailto:a@b/x#y"},
        {"http://1\xd7\x90.com/", nullptr, nullptr, "http://xn--1-0hc.com/"},
        {"http://xn--ab-.com/", nullptr, nullptr, "http://xn--ab-.com/"},
    };
    for (const auto& c : cases) {
        const auto url = c.base ? parse(c.input, std::string_view(c.base)) : parse(c.input);
        if (c.ours == nullptr) {
            EXPECT_FALSE(url) << c.input;
        } else {
            ASSERT_TRUE(url) << c.input;
            EXPECT_EQ(url->href(), c.ours);
        }
        const Probe probe{c.input, c.base ? std::optional<std::string>(c.base) : std::nullopt};
        EXPECT_TRUE(explain(probe, std::string(c.node))) << c.input << " is not explained";
    }
}

}  // namespace
}  // namespace korvane::url
