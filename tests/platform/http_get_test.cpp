// The updater's HTTP client against the mock service, the same cases on Linux (libcurl) and on
// Windows (WinHTTP, under Wine): what it refuses before it asks, the limits of size and time,
// where it follows a redirect, and that TLS is verified. The texts are the same on both.
#include "platform/http_get.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/mock_service.hpp"
#include "support/temp_dir.hpp"

namespace korvane {
namespace {
using testing::MockService;
using testing::TempDir;

constexpr HttpLimits LIMITS{.connect_timeout = std::chrono::seconds(5),
                            .total_timeout = std::chrono::seconds(10),
                            .max_body_bytes = 100000};

TEST(HttpGet, GivesTheAnswerWhateverItsStatus) {
    const MockService service;
    const auto ok = http_get(service.url() + "/http/bytes?count=70000", LIMITS);
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->body, std::string(70000, 'x'));

    const auto missing = http_get(service.url() + "/nothing", LIMITS);
    ASSERT_TRUE(missing) << missing.error();
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(missing->body, "not found\n");
}

TEST(HttpGet, RefusesAddressesOtherThanHttpsBeforeAsking) {
    const std::pair<std::string, std::string> cases[] = {
        {"http://korvane.com/update", "http://korvane.com/update: nur https ist erlaubt"},
        {"http://127.0.0.2/update", "http://127.0.0.2/update: nur https ist erlaubt"},
        {"ftp://127.0.0.1/update", "ftp://127.0.0.1/update: nur https ist erlaubt"},
        {"korvane.com/update", "korvane.com/update ist keine gueltige Adresse"},
    };
    for (const auto& [url, error] : cases) {
        const auto answer = http_get(url, LIMITS);
        ASSERT_FALSE(answer) << url;
        EXPECT_EQ(answer.error(), error);
    }
    for (const std::string allowed : {"https://korvane.com/u", "http://127.0.0.1:1/u",
                                      "http://localhost/u", "http://[::1]/u"}) {
        EXPECT_TRUE(check_http_transport(allowed)) << allowed;
    }
}

TEST(HttpGet, RefusesBodiesAboveTheLimitWithAndWithoutALength) {
    const MockService service;
    for (const std::string framing : {"", "&chunked"}) {
        const std::string at_limit =
            fmt::format("{}/http/bytes?count=100000{}", service.url(), framing);
        const auto whole = http_get(at_limit, LIMITS);
        ASSERT_TRUE(whole) << whole.error();
        EXPECT_EQ(whole->body.size(), 100000U);

        const std::string above =
            fmt::format("{}/http/bytes?count=100001{}", service.url(), framing);
        const auto refused = http_get(above, LIMITS);
        ASSERT_FALSE(refused) << above;
        EXPECT_EQ(refused.error(), above + ": Antwort groesser als 100000 Bytes");
    }
}

// The limit holds for the whole transfer: a server that keeps sending a byte now and then does
// not keep the request open beyond it.
TEST(HttpGet, EndsATransferThatOutlastsItsTime) {
    const MockService service;
    const HttpLimits one_second{.total_timeout = std::chrono::seconds(1)};
    for (const std::string path : {"/http/silent", "/http/drip"}) {
        const std::string url = service.url() + path;
        const auto started = std::chrono::steady_clock::now();
        const auto answer = http_get(url, one_second);
        const auto took = std::chrono::steady_clock::now() - started;
        ASSERT_FALSE(answer) << path;
        EXPECT_EQ(answer.error(), url + ": Zeitlimit ueberschritten");
        EXPECT_LT(took, std::chrono::seconds(4)) << path;
    }
}

TEST(HttpGet, FollowsRedirectsOnlyToHttps) {
    const MockService service;
    const std::string to_http =
        fmt::format("{}/http/redirect?to={}/http/bytes?count=3", service.url(), service.url());
    const auto refused = http_get(to_http, LIMITS);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), to_http + ": Weiterleitung auf eine Adresse ohne https abgelehnt");

    // Followed: port 1 takes no connection.
    const std::string to_https = service.url() + "/http/redirect?to=https://localhost:1/u";
    const auto followed = http_get(to_https, LIMITS);
    ASSERT_FALSE(followed);
    EXPECT_EQ(followed.error(), to_https + ": keine Verbindung zum Server");
}

TEST(HttpGet, RefusesACertificateTheSystemDoesNotTrust) {
    const TempDir dir;
    const auto tls = testing::make_tls_certificate(dir / "tls");
    const MockService service({.tls_certificate = tls.certificate, .tls_key = tls.key});
    // By name: a certificate is matched against a host name, not an IP address, everywhere.
    const std::string url = fmt::format("https://localhost:{}/http/bytes?count=3", service.port());
    const auto answer = http_get(url, LIMITS);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(),
              url +
                  ": TLS-Verbindung fehlgeschlagen (Zertifikat ungueltig oder nicht "
                  "vertrauenswuerdig)");
    EXPECT_TRUE(service.requests().empty());
}

}  // namespace
}  // namespace korvane
