// Address patterns of the permission table and the opener's scope.

#include "framework/url_pattern.hpp"

#include <gtest/gtest.h>

namespace korvane::framework {
namespace {

TEST(GlobMatch, Cases) {
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    const std::vector<Case> cases{
        {"main", "main", true},
        {"main", "mainx", false},
        {"*", "", true},
        {"*", "anything at all", true},
        {"http://*", "http://a/b?c", true},
        {"http://*", "https://a", false},
        {"*.example.com", "a.b.example.com", true},
        {"*.example.com", "example.com", false},
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyy", false},
        {"**", "x", true},
        {"mailto:*", "MAILTO:x", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
    }
}

TEST(UrlPattern, HostPathAndDefaultPortOnly) {
    const auto service = *UrlPattern::parse("https://korvane.com/*");
    const auto subdomains = *UrlPattern::parse("https://*.korvane.com/*");
    struct Case {
        const char* address;
        bool service;
        bool subdomain;
    };
    const std::vector<Case> cases{
        {"https://korvane.com/", true, false},
        {"https://korvane.com/app/x?y=1#z", true, false},
        {"https://KORVANE.com/app", true, false},   // host names are compared as parsed
        {"https://korvane.com:443/", true, false},  // the default port is no port
        {"https://korvane.com:8443/", false, false},
        {"http://korvane.com/", false, false},
        {"https://app.korvane.com/x", false, true},
        {"https://a.b.korvane.com/x", false, true},
        {"https://korvane.com.evil.example/", false, false},
        {"https://evilkorvane.com/", false, false},
        {"https://user:pw@korvane.com/", true, false},
    };
    for (const Case& c : cases) {
        const auto address = *url::parse(c.address);
        EXPECT_EQ(service.matches(address), c.service) << c.address;
        EXPECT_EQ(subdomains.matches(address), c.subdomain) << c.address;
    }
}

TEST(UrlPattern, RefusesWhatItCannotMatch) {
    for (const char* text :
         {"korvane.com/*", "https://", "https://host:8080/*", "https://host/*?q", "://host/"}) {
        EXPECT_FALSE(UrlPattern::parse(text)) << text;
    }
}

}  // namespace
}  // namespace korvane::framework
