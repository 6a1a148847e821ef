// The parts a parsed URL gives, the error texts of refused ones, and resolution against a base.

#include "url/url.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace korvane::url {
namespace {

struct PartsCase {
    std::string input;
    std::string href;
    std::string scheme;
    std::string username;
    std::string password;
    std::string host;
    std::string hostname;
    std::string port;
    std::optional<std::uint16_t> port_number;
    std::string pathname;
    std::string search;
    std::optional<std::string> query;
    std::string hash;
    std::optional<std::string> fragment;
    std::string origin;
    HostKind host_kind;
    bool opaque_path;
};

// A failing case, and the test list, name it by its input text.
void PrintTo(const PartsCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.input);
}

std::optional<std::string> copy(std::optional<std::string_view> text) {
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

class UrlParts : public ::testing::TestWithParam<PartsCase> {};

TEST_P(UrlParts, AreReadBack) {
    const PartsCase& c = GetParam();
    const auto url = parse(c.input);
    ASSERT_TRUE(url) << c.input << ": " << url.error();
    EXPECT_EQ(url->href(), c.href);
    EXPECT_EQ(url->scheme(), c.scheme);
    EXPECT_EQ(url->protocol(), c.scheme + ":");
    EXPECT_EQ(url->username(), c.username);
    EXPECT_EQ(url->password(), c.password);
    EXPECT_EQ(url->host(), c.host);
    EXPECT_EQ(url->hostname(), c.hostname);
    EXPECT_EQ(url->port(), c.port);
    EXPECT_EQ(url->port_number(), c.port_number);
    EXPECT_EQ(url->pathname(), c.pathname);
    EXPECT_EQ(url->search(), c.search);
    EXPECT_EQ(copy(url->query()), c.query);
    EXPECT_EQ(url->hash(), c.hash);
    EXPECT_EQ(copy(url->fragment()), c.fragment);
    EXPECT_EQ(url->origin(), c.origin);
    EXPECT_EQ(url->host_kind(), c.host_kind);
    EXPECT_EQ(url->has_host(), c.host_kind != HostKind::none);
    EXPECT_EQ(url->has_opaque_path(), c.opaque_path);
}

INSTANTIATE_TEST_SUITE_P(
    url, UrlParts,
    ::testing::Values(
        PartsCase{"HTTPS://us%65r:p%20ss@Example.COM:8443/a/./b/../c?x=1&y#Frag",
                  "https://us%65r:p%20ss@example.com:8443/a/c?x=1&y#Frag", "https", "us%65r",
                  "p%20ss", "example.com:8443", "example.com", "8443", 8443, "/a/c", "?x=1&y",
                  "x=1&y", "#Frag", "Frag", "https://example.com:8443", HostKind::domain, false},
        // The scheme's own port is dropped.
        PartsCase{"http://[0:0::1]:80/", "http://[::1]/", "http", "", "", "[::1]", "[::1]", "",
                  std::nullopt, "/", "", std::nullopt, "", std::nullopt, "http://[::1]",
                  HostKind::ipv6, false},
        PartsCase{"ws://0x7f.1:8080", "ws://127.0.0.1:8080/", "ws", "", "", "127.0.0.1:8080",
                  "127.0.0.1", "8080", 8080, "/", "", std::nullopt, "", std::nullopt,
                  "ws://127.0.0.1:8080", HostKind::ipv4, false},
        // The program's own links: an empty host is a host, an empty query is a query.
        PartsCase{"korvane://", "korvane://", "korvane", "", "", "", "", "", std::nullopt, "", "",
                  std::nullopt, "", std::nullopt, "null", HostKind::empty, false},
        PartsCase{"korvane://pair?", "korvane://pair?", "korvane", "", "", "pair", "pair", "",
                  std::nullopt, "", "", "", "", std::nullopt, "null", HostKind::opaque, false},
        PartsCase{"korvane://Open/?path=/x%20y#", "korvane://Open/?path=/x%20y#", "korvane", "", "",
                  "Open", "Open", "", std::nullopt, "/", "?path=/x%20y", "path=/x%20y", "", "",
                  "null", HostKind::opaque, false},
        PartsCase{"socks5://127.0.0.1:1080", "socks5://127.0.0.1:1080", "socks5", "", "",
                  "127.0.0.1:1080", "127.0.0.1", "1080", 1080, "", "", std::nullopt, "",
                  std::nullopt, "null", HostKind::opaque, false},
        PartsCase{"mailto:Someone@Example.com?subject=hi", "mailto:Someone@Example.com?subject=hi",
                  "mailto", "", "", "", "", "", std::nullopt, "Someone@Example.com", "?subject=hi",
                  "subject=hi", "", std::nullopt, "null", HostKind::none, true},
        // "host:port" without a scheme reads the host name as the scheme.
        PartsCase{"proxy.example:3128", "proxy.example:3128", "proxy.example", "", "", "", "", "",
                  std::nullopt, "3128", "", std::nullopt, "", std::nullopt, "null", HostKind::none,
                  true},
        PartsCase{"file://localhost/C|/dir/../x.txt", "file:///C:/x.txt", "file", "", "", "", "",
                  "", std::nullopt, "/C:/x.txt", "", std::nullopt, "", std::nullopt, "null",
                  HostKind::empty, false},
        // Without a host, a path that starts with "//" is kept apart from an authority.
        PartsCase{"sc:/.//p", "sc:/.//p", "sc", "", "", "", "", "", std::nullopt, "//p", "",
                  std::nullopt, "", std::nullopt, "null", HostKind::none, false},
        PartsCase{"blob:https://a.example/uuid", "blob:https://a.example/uuid", "blob", "", "", "",
                  "", "", std::nullopt, "https://a.example/uuid", "", std::nullopt, "",
                  std::nullopt, "https://a.example", HostKind::none, true},
        // Tabs and line breaks are dropped anywhere, surrounding blanks and controls at the ends.
        PartsCase{" \x01korvane://pair?re\tlay=ws://r&bo\r\nx=b\n ",
                  "korvane://pair?relay=ws://r&box=b", "korvane", "", "", "pair", "pair", "",
                  std::nullopt, "", "?relay=ws://r&box=b", "relay=ws://r&box=b", "", std::nullopt,
                  "null", HostKind::opaque, false},
        // Bytes that are not UTF-8 are read as U+FFFD.
        PartsCase{"http://h/\xff?\xc3", "http://h/%EF%BF%BD?%EF%BF%BD", "http", "", "", "h", "h",
                  "", std::nullopt, "/%EF%BF%BD", "?%EF%BF%BD", "%EF%BF%BD", "", std::nullopt,
                  "http://h", HostKind::domain, false},
        PartsCase{"https://B\xc3\x9c"
                  "cher.example/",
                  "https://xn--bcher-kva.example/", "https", "", "", "xn--bcher-kva.example",
                  "xn--bcher-kva.example", "", std::nullopt, "/", "", std::nullopt, "",
                  std::nullopt, "https://xn--bcher-kva.example", HostKind::domain, false}));

struct ErrorCase {
    std::string input;
    std::string error;
};

// A failing case, and the test list, name it by its input text.
void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.input);
}

class UrlErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(UrlErrors, SayWhy) {
    const auto url = parse(GetParam().input);
    ASSERT_FALSE(url) << GetParam().input << " parsed as " << url->href();
    EXPECT_EQ(url.error(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    url, UrlErrors,
    ::testing::Values(
        ErrorCase{"127.0.0.1:8080", "relative URL without a base"},
        ErrorCase{"/only/a/path", "relative URL without a base"},
        ErrorCase{"http://h:8o80/", "invalid port"}, ErrorCase{"socks5://h:-1", "invalid port"},
        ErrorCase{"http://h:65536/", "port out of range"},
        ErrorCase{"http://1.2.3.256/", "invalid IPv4 address"},
        ErrorCase{"http://0x100000000/", "invalid IPv4 address"},
        ErrorCase{"http://a.b.09/", "invalid IPv4 address"},
        ErrorCase{"http://[::1/", "unclosed IPv6 address"},
        ErrorCase{"http://[1::2::3]/", "invalid IPv6 address"},
        ErrorCase{"http://[::1.2.3]/", "invalid IPv6 address"},
        ErrorCase{"http://exa mple.com/", "forbidden host code point"},
        ErrorCase{"http://a%25b/", "forbidden host code point"},
        ErrorCase{"sc://a<b/", "forbidden host code point"},
        ErrorCase{"http://\xef\xb7\x90zyx.com/", "invalid domain name"},
        ErrorCase{"http://xn--a.example/", "invalid domain name"},
        ErrorCase{"https://\xc2\xad/", "empty host"}, ErrorCase{"http://", "missing host"},
        ErrorCase{"http://user:pass@/", "missing host"}, ErrorCase{"sc://:80/", "missing host"}));

TEST(urlBase, ResolvesRelativeReferences) {
    struct Case {
        const char* input;
        const char* base;
        const char* href;
    };
    const Case cases[] = {
        {"../c?d", "http://h/a/b/", "http://h/a/c?d"},
        {"//other:81/x", "https://u@h/a", "https://other:81/x"},
        {"?q", "http://h/a/b#f", "http://h/a/b?q"},
        {"#f2", "http://h/a?q#f", "http://h/a?q#f2"},
        {"", "http://h/a?q#f", "http://h/a?q"},
        {"\\x\\y", "http://h/a/b", "http://h/x/y"},
        {"#frag", "mailto:a@b", "mailto:a@b#frag"},
        {"d:/x", "file:///C:/a/b", "d:/x"},
        {"x", "file:///C:/a/b", "file:///C:/a/x"},
        {"/x", "file:///C:/a/b", "file:///C:/x"},
    };
    for (const auto& c : cases) {
        const auto url = parse(c.input, std::string_view(c.base));
        ASSERT_TRUE(url) << c.input << " against " << c.base << ": " << url.error();
        EXPECT_EQ(url->href(), c.href) << c.input << " against " << c.base;
    }
}

TEST(urlBase, RefusesWhatCannotBeResolved) {
    EXPECT_EQ(parse("x", std::string_view("mailto:a@b")).error(),
              "relative URL against a base with an opaque path");
    EXPECT_EQ(parse("x", std::string_view("no base")).error(),
              "invalid base URL: relative URL without a base");
}

TEST(urlBase, GivesTheSameUrlFromAParsedBase) {
    const auto base = parse("https://h/dir/page?q");
    ASSERT_TRUE(base);
    const auto a = parse("other", *base);
    const auto b = parse("other", std::string_view("https://h/dir/page?q"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(a->href(), "https://h/dir/other");
}

}  // namespace
}  // namespace korvane::url
