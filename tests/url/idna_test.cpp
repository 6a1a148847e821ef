// Host names through IDNA (UTS #46 as URL hosts use it), and its Punycode.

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
        // Non-transitional: the sharp s stays, U+1E9E maps.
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

struct DomainCase {
    const char* input;     // UTF-8
    const char* expected;  // nullptr: refused
    const char* catches;   // the near-miss that gives another answer
};

void PrintTo(const DomainCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(std::string(c.input));
}

class DomainToAscii : public ::testing::TestWithParam<DomainCase> {};

TEST_P(DomainToAscii, FollowsNonTransitionalUts46) {
    const DomainCase& c = GetParam();
    const auto ascii = domain_to_ascii(c.input);
    if (c.expected == nullptr) {
        EXPECT_FALSE(ascii) << "gave " << *ascii << "; " << c.catches;
        return;
    }
    ASSERT_TRUE(ascii) << ascii.error() << "; " << c.catches;
    EXPECT_EQ(*ascii, c.expected) << c.catches;
}

INSTANTIATE_TEST_SUITE_P(
    url, DomainToAscii,
    ::testing::Values(
        DomainCase{"fa\u00df.de", "xn--fa-hia.de", "transitional processing maps \u00df to ss"},
        DomainCase{"\u03b2\u03cc\u03bb\u03bf\u03c2.com", "xn--nxasmm1c.com",
                   "transitional processing maps the final sigma to \u03c3"},
        DomainCase{"\u0392\u038c\u039b\u039f\u03a3.com", "xn--nxasmq6b.com",
                   "a capital sigma maps to \u03c3, never to the final form"},
        DomainCase{"ExAmPlE.CoM", "example.com", "ASCII capitals are mapped too"},
        DomainCase{"XN--BCHER-KVA.DE", "xn--bcher-kva.de", "an A-label in capitals is lowered"},
        DomainCase{"\u0915\u094d\u200c\u0937", "xn--11b2ezcs70k", "a non-joiner after a virama"},
        DomainCase{"\u0915\u094d\u200d\u0937", "xn--11b2ezcw70k", "a joiner after a virama"},
        DomainCase{"a\u200cb", nullptr, "a non-joiner between letters that do not join"},
        DomainCase{"a\u200db", nullptr, "a joiner without a virama before it"},
        DomainCase{"\u0644\u200c\u0627", "xn--mgb1ds31i",
                   "a non-joiner between a dual-joining and a right-joining letter"},
        DomainCase{"\u0644\u064e\u200c\u0627", "xn--mgb1d4a680t",
                   "transparent marks between the joining letter and the non-joiner"},
        DomainCase{"\u0627\u200c\u0644", nullptr,
                   "a right-joining letter before the non-joiner does not join to it"},
        DomainCase{"\ua872\u200c\ua840", "xn--0ug4674ciea",
                   "a left-joining letter before the non-joiner, a dual-joining one after"},
        DomainCase{"\ua840\u200c\ua872", nullptr,
                   "a left-joining letter after the non-joiner does not join to it"},
        DomainCase{"xn--9.de", nullptr, "Punycode that ends inside a number"},
        DomainCase{"xn--e-xbb.fr", nullptr, "an A-label whose text is not NFC (e, U+0301)"},
        DomainCase{"xn--b-bcb.de", nullptr, "an A-label whose text starts with a mark"},
        DomainCase{"\u05d0a.com", nullptr, "a left-to-right letter in a right-to-left label"},
        DomainCase{"1.\u05d0", nullptr,
                   "in a bidi domain name every label starts with a strong character"},
        DomainCase{"\u0627\u0661"
                   "1",
                   nullptr, "Arabic-Indic and European digits in one label"},
        DomainCase{"\u05d0"
                   "1",
                   "xn--1-zhc", "a right-to-left label may end in a digit"},
        DomainCase{"a.\u05d0", "a.xn--4db", "a left-to-right label beside a right-to-left one"},
        DomainCase{"\u0301a.com", nullptr, "a label starting with a combining mark"},
        DomainCase{"a.\u0308"
                   "b",
                   nullptr, "the mark rule holds for every label"},
        DomainCase{"e\u0301.fr", "xn--9ca.fr", "a decomposed input is composed"},
        DomainCase{"\u1100\u1161\u11a8", "xn--p39a", "Hangul jamo compose to a syllable"},
        DomainCase{"\u0958", "xn--11b2f",
                   "U+0958 maps to U+0915 U+093C, which NFC leaves apart (an exclusion)"},
        DomainCase{"a\u0307\u0323", "xn--rsa542l", "marks are put in canonical order first"},
        DomainCase{"=\u0338", "xn--1ch", "the composition of = and U+0338 is valid"},
        DomainCase{"a\u2488"
                   "b",
                   nullptr, "U+2488 (digit one full stop) is disallowed"},
        DomainCase{"\u1e9e.de", "ss.de", "the capital sharp s maps to ss in Unicode 15.0"}));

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
