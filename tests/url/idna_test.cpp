// Host names through IDNA, where libidn2's own rules differ from those URL hosts follow.

#include "url/idna.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "url/punycode.hpp"
#include "url/url.hpp"

namespace korvane::url {
namespace {

struct HostCase {
    std::string input;                    // host text, UTF-8
    std::optional<std::string> hostname;  // nothing: refused
};

// A failing case, and the test list, name it by its input text.
void PrintTo(const HostCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.input);
}

class IdnaHosts : public ::testing::TestWithParam<HostCase> {};

TEST_P(IdnaHosts, AreMappedAsBrowsersMapThem) {
    const auto url = parse("https://" + GetParam().input + "/");
    if (!GetParam().hostname) {
        EXPECT_FALSE(url) << GetParam().input << " gave " << url->hostname();
        return;
    }
    ASSERT_TRUE(url) << GetParam().input << ": " << url.error();
    EXPECT_EQ(url->hostname(), *GetParam().hostname);
}

std::string repeat(std::string_view text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += text;
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    url, IdnaHosts,
    ::testing::Values(
        HostCase{"B\xc3\x9c"
                 "CHER.de",
                 "xn--bcher-kva.de"},
        HostCase{"XN--BCHER-KVA.de", "xn--bcher-kva.de"},
        // Non-transitional: the sharp s stays (libidn2 alone would keep it too), U+1E9E maps.
        HostCase{"fa\xc3\x9f.de", "xn--fa-hia.de"}, HostCase{"\xe1\xba\x9e.de", "ss.de"},
        // Symbols that IDNA2008 refuses and UTS #46 allows.
        HostCase{"\xe2\x98\x95.us", "xn--53h.us"},
        HostCase{"\xe2\x98\x95\xc3\x9f.us", "xn--zca561q.us"},
        // ... still under the bidi rule: an Arabic label cannot end in a symbol.
        HostCase{"\xd8\xa7\xe2\x98\x95.us", std::nullopt},
        // Hyphens anywhere (CheckHyphens off).
        HostCase{"-\xc3\xbc.com", "xn----eha.com"},
        HostCase{"ab--\xc3\xbc.com", "xn--ab---3ra.com"},
        HostCase{"\xd7\x90-\xd7\x91.com", "xn----zhce.com"},
        // No DNS length limits.
        HostCase{repeat("\xc3\xbc", 70) + ".com", "xn--tda" + repeat("a", 69) + ".com"},
        HostCase{repeat("\xef\xbd\x81", 70), repeat("a", 70)},
        // Joiners only where their context allows them.
        HostCase{"a\xe2\x80\x8d"
                 "b.com",
                 std::nullopt},
        HostCase{"\xd9\x84\xe2\x80\x8c\xd8\xa7.com", "xn--mgb1ds31i.com"},
        // A label that starts with a combining mark, and a disallowed code point.
        HostCase{"\xcc\x81"
                 "a.com",
                 std::nullopt},
        HostCase{"\xef\xb7\x90.com", std::nullopt},
        // "xn--" labels must decode to a valid, mapped label that is not plain ASCII.
        HostCase{"xn--53h.us", "xn--53h.us"}, HostCase{"xn--ab-.com", std::nullopt},
        HostCase{"xn--.com", std::nullopt}, HostCase{"xn--tda.xn--Tda", "xn--tda.xn--tda"},
        HostCase{"xn--zca.de", "xn--zca.de"},
        // Other full stops separate labels; ignored code points vanish.
        HostCase{"a\xe3\x80\x82"
                 "b\xef\xbc\x8e"
                 "c",
                 "a.b.c"},
        HostCase{"go\xc2\xad"
                 "o.gl",
                 "goo.gl"}));

TEST(urlPunycode, EncodesAndDecodesLabels) {
    struct Case {
        std::u32string text;
        std::string encoded;
    };
    const Case cases[] = {
        {U"b\u00fccher", "bcher-kva"},
        {U"\u00fc", "tda"},
        {U"\u4f60\u597d\u4f60\u597d", "6qqa088eba"},
        {U"-\u00fc", "--eha"},
        {U"\U0001F4A9", "ls8h"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(punycode_encode(c.text), c.encoded);
        EXPECT_EQ(punycode_decode(c.encoded), c.text) << c.encoded;
    }
}

TEST(urlPunycode, RefusesWhatIsNotPunycode) {
    EXPECT_EQ(punycode_decode("a\xc3\xbc-b"), std::nullopt);  // non-ASCII before the delimiter
    EXPECT_EQ(punycode_decode("b!"), std::nullopt);           // not a digit
    EXPECT_EQ(punycode_decode("99999999999"), std::nullopt);  // overflow
    EXPECT_EQ(punycode_decode("9"), std::nullopt);            // a digit run cut short
}

TEST(urlDomainToAscii, RefusesAnEmptyResult) {
    EXPECT_EQ(domain_to_ascii("\xc2\xad").error(), "empty host");
    EXPECT_EQ(domain_to_ascii("a.\xc2\xad.b").value(), "a..b");
}

}  // namespace
}  // namespace korvane::url
