// The web views' proxy and the sign-in of window `app` at it: which requests get the stored
// credentials, the blank first page, and what the log says.

#include "shell/proxy_sign_in.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "config_store/home.hpp"
#include "shell/app_window.hpp"
#include "shell/app_window_fixture.hpp"
#include "shell/stderr_capture.hpp"

namespace korvane::testing {
namespace {

using framework::AuthRequest;
using framework::Credentials;
using framework::headless::Operation;

TEST(ProxyEndpoint, HostAndPortWithTheSchemesUsualPort) {
    const std::vector<std::pair<std::string, std::optional<ProxyEndpoint>>> cases{
        {"http://127.0.0.1:3128", ProxyEndpoint{"127.0.0.1", 3128}},
        {"http://Proxy.LAN", ProxyEndpoint{"proxy.lan", 80}},
        {"socks5://proxy.lan", ProxyEndpoint{"proxy.lan", 1080}},
        {"socks5://Proxy.LAN:9050", ProxyEndpoint{"proxy.lan", 9050}},
        {"socks5:///nohost", std::nullopt},
    };
    for (const auto& [address, endpoint] : cases) {
        EXPECT_EQ(proxy_endpoint(*url::parse(address)), endpoint) << address;
    }
}

class ProxySignInTest : public AppWindowTest {
  public:
    std::vector<std::string> sign_in_log() const {
        std::vector<std::string> lines;
        std::istringstream log(read_text(connector_log_path()));
        for (std::string line; std::getline(log, line);) {
            if (line.starts_with("[proxy-auth]")) {
                lines.push_back(line);
            }
        }
        return lines;
    }
    std::optional<Credentials> ask(const std::string& label, bool for_proxy, std::string host,
                                   std::uint16_t port) const {
        return backend().raise_authentication(label, {for_proxy, std::move(host), port, "realm"});
    }
};

// Each row builds window `app` anew with other stored values, in one program.
TEST_F(ProxySignInTest, SignInTable) {
    store_web_url(WEB);
    start();
    ASSERT_TRUE(wait_for_app_focus());
    const std::string start_address = "https://web.example/onboarding/local";
    const std::string attached = "[proxy-auth] Anmeldung am Proxy angehaengt";
    const Credentials anna{"anna", "geheim"};

    struct Row {
        const char* name;
        std::optional<std::string> proxy;
        std::optional<std::string> username;
        std::optional<std::string> password;
        std::function<void()> fault;
        std::vector<std::string> loaded;
        std::vector<std::string> log;
        // What a request of the proxy at 127.0.0.1:3128 (or proxy.lan:1080) gets.
        std::optional<Credentials> proxy_answer;
    };
    const std::vector<Row> rows{
        {"both stored",
         "http://127.0.0.1:3128",
         "anna",
         "geheim",
         [] {},
         {"about:blank", start_address},
         {attached},
         anna},
        {"only the user name",
         "http://127.0.0.1:3128",
         "anna",
         std::nullopt,
         [] {},
         {start_address},
         {},
         std::nullopt},
        {"only the password",
         "http://127.0.0.1:3128",
         std::nullopt,
         "geheim",
         [] {},
         {start_address},
         {},
         std::nullopt},
        {"both stored empty",
         "http://127.0.0.1:3128",
         "",
         "",
         [] {},
         {"about:blank", start_address},
         {attached},
         Credentials{"", ""}},
        {"both stored, no proxy",
         std::nullopt,
         "anna",
         "geheim",
         [] {},
         {"about:blank", start_address},
         {attached},
         std::nullopt},
        {"socks5 at its usual port",
         "socks5://Proxy.LAN",
         "anna",
         "geheim",
         [] {},
         {"about:blank", start_address},
         {attached},
         anna},
        {"attaching fails",
         "http://127.0.0.1:3128",
         "anna",
         "geheim",
         [&] { backend().fail(Operation::attach_authentication, "zu alt"); },
         {"about:blank", start_address},
         {"[proxy-auth] Anmeldung nicht angehaengt: zu alt"},
         std::nullopt},
        {"loading fails",
         "http://127.0.0.1:3128",
         "anna",
         "geheim",
         [&] {
             backend().clear_failure(Operation::attach_authentication);
             backend().fail(Operation::navigate, "offline");
         },
         {"about:blank"},
         {attached, "[proxy-auth] Seite nicht geladen: offline"},
         anna},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        change_config([&](ConnectorConfig& config) {
            config.proxy_url = row.proxy;
            config.proxy_username = row.username;
            config.proxy_password = row.password;
        });
        row.fault();
        ASSERT_TRUE(app().get_window("app")->destroy());
        const std::size_t logged = sign_in_log().size();
        // The sign-in is posted before the window is shown, so it has run once this returns.
        ASSERT_TRUE(open_app_window(app()));

        const auto window = *app_window();
        EXPECT_EQ(window.loaded, row.loaded);
        const auto log = sign_in_log();
        EXPECT_EQ(std::vector(log.begin() + static_cast<std::ptrdiff_t>(logged), log.end()),
                  row.log);
        const bool socks = row.proxy && row.proxy->starts_with("socks5");
        EXPECT_EQ(ask("app", true, socks ? "proxy.lan" : "127.0.0.1", socks ? 1080 : 3128),
                  row.proxy_answer);
        // Only the configured proxy gets them: not a web server, not another proxy port, and
        // never window `main`.
        EXPECT_EQ(ask("app", false, "web.example", 443), std::nullopt);
        EXPECT_EQ(ask("app", false, "127.0.0.1", 3128), std::nullopt);
        EXPECT_EQ(ask("app", true, "127.0.0.1", 3129), std::nullopt);
        EXPECT_EQ(ask("main", true, "127.0.0.1", 3128), std::nullopt);
    }
}

TEST_F(ProxySignInTest, WindowAppGoesThroughTheStoredProxy) {
    change_config([](ConnectorConfig& config) { config.proxy_url = "http://127.0.0.1:3128"; });
    start();
    ASSERT_TRUE(wait_for_app_focus());
    EXPECT_EQ(app_window()->proxy, "http://127.0.0.1:3128/");
    EXPECT_EQ(backend().window("main")->proxy, "http://127.0.0.1:3128/");
}

TEST_F(ProxySignInTest, UnusableProxyIsReportedAtSetUpAndAtEachBuild) {
    change_config([](ConnectorConfig& config) { config.proxy_url = "http://[::1"; });
    StderrCapture err;
    start();
    ASSERT_TRUE(wait_for_app_focus());
    const std::string line =
        "[desktop] Proxy http://[::1 unbrauchbar, ignoriert: unclosed IPv6 address\n";
    EXPECT_EQ(err.text(), line + line);
    EXPECT_FALSE(app_window()->proxy);

    ASSERT_TRUE(app().get_window("app")->destroy());
    ASSERT_TRUE(open_app_window(app()));
    EXPECT_EQ(err.text(), line + line + line);

    // A scheme the web view cannot use makes the window's creation fail.
    change_config([](ConnectorConfig& config) { config.proxy_url = "https://proxy.example"; });
    ASSERT_TRUE(app().get_window("app")->destroy());
    const auto opened = open_app_window(app());
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(),
              "Fenster: Proxy https://proxy.example/ nicht unterstuetzt: nur http und socks5");
}

}  // namespace
}  // namespace korvane::testing
