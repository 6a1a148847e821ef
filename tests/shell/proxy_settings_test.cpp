// set_proxy through the bridge: the checks and their messages, what config.json holds after
// each call, and the program's restart after every successful one.

#include "shell/proxy_settings.hpp"

#include <gtest/gtest.h>

#include <variant>

#include "config_store/config_file.hpp"
#include "config_store/home.hpp"
#include "local_page.hpp"

namespace korvane::testing {
namespace {

using framework::Json;

TEST(TrimToOption, BlanksAtTheEndsGoAndNothingLeftIsNotGiven) {
    EXPECT_EQ(trim_to_option(std::nullopt), std::nullopt);
    EXPECT_EQ(trim_to_option(""), std::nullopt);
    EXPECT_EQ(trim_to_option(" \t\u00A0\u3000"), std::nullopt);
    EXPECT_EQ(trim_to_option("\u2003 a b \n"), "a b");
}

// The paired configuration every case starts from, unless it says otherwise.
ConnectorConfig stored_config() {
    ConnectorConfig config = paired_config();
    config.proxy_url = "http://old.example:8080";
    config.proxy_username = "anna";
    config.proxy_password = "alt";
    config.distro = "Ubuntu";
    return config;
}

ConnectorConfig with_proxy(std::optional<std::string> url, std::optional<std::string> username,
                           std::optional<std::string> password) {
    ConnectorConfig config = stored_config();
    config.proxy_url = std::move(url);
    config.proxy_username = std::move(username);
    config.proxy_password = std::move(password);
    return config;
}

enum class Stored { paired, paired_without_password, unreadable };

struct ProxyCase {
    const char* name;
    Stored stored;
    Json args;
    // The configuration after a successful call (which restarts the program), or the message.
    std::variant<ConnectorConfig, std::string> expected;
};

std::ostream& operator<<(std::ostream& out, const ProxyCase& c) {
    return out << c.name;
}

ConnectorConfig proxy_alone() {
    ConnectorConfig config;
    config.proxy_url = "socks5://127.0.0.1:1080";
    return config;
}

const std::string MIXED_IN =
    "Benutzername und Passwort gehoeren in die Felder darunter, nicht in "
    "die Adresse";

const std::vector<ProxyCase> CASES{
    {"all three empty switch the proxy off",
     Stored::paired,
     {{"url", ""}, {"username", " "}, {"password", ""}},
     with_proxy(std::nullopt, std::nullopt, std::nullopt)},
    {"absent and null count as not given",
     Stored::paired,
     {{"url", nullptr}},
     with_proxy(std::nullopt, std::nullopt, std::nullopt)},
    {"only a password is not stored",
     Stored::paired,
     {{"password", "geheim"}},
     with_proxy(std::nullopt, std::nullopt, std::nullopt)},
    {"a user name without an address",
     Stored::paired,
     {{"username", "anna"}},
     std::string("ein Benutzername ohne Proxy-Adresse ergibt keinen Sinn")},
    {"https is refused",
     Stored::paired,
     {{"url", "https://proxy.example"}},
     std::string("nur http:// oder socks5://")},
    {"socks5h is refused",
     Stored::paired,
     {{"url", "socks5h://proxy.example:1080"}},
     std::string("nur http:// oder socks5://")},
    {"the scheme in capitals is stored as typed",
     Stored::paired,
     {{"url", " HTTP://Proxy.Example:3128 "}},
     with_proxy("HTTP://Proxy.Example:3128", std::nullopt, std::nullopt)},
    {"host and port without a scheme read the host as the scheme",
     Stored::paired,
     {{"url", "proxy.example:3128"}},
     std::string("nur http:// oder socks5://")},
    {"an IP address and port without a scheme do not parse",
     Stored::paired,
     {{"url", "127.0.0.1:3128"}},
     std::string("keine gueltige Adresse: relative URL without a base")},
    {"an address without a host",
     Stored::paired,
     {{"url", "socks5://"}},
     std::string("Adresse ohne Host")},
    {"user name and password inside the address",
     Stored::paired,
     {{"url", "http://anna:geheim@proxy.example:3128"}},
     MIXED_IN},
    {"a user name alone inside the address",
     Stored::paired,
     {{"url", "socks5://anna@127.0.0.1:1080"}},
     MIXED_IN},
    {"another user name without a password keeps the stored password",
     Stored::paired,
     {{"url", "http://proxy.example:3128"}, {"username", "bert"}, {"password", " "}},
     with_proxy("http://proxy.example:3128", "bert", "alt")},
    {"a user name without a password, and none stored",
     Stored::paired_without_password,
     {{"url", "http://proxy.example:3128"}, {"username", "anna"}},
     std::string("Passwort fehlt")},
    {"a password loses the blanks around it",
     Stored::paired,
     {{"url", "socks5://127.0.0.1:1080"}, {"username", "anna"}, {"password", "  neu 1 \t"}},
     with_proxy("socks5://127.0.0.1:1080", "anna", "neu 1")},
    {"an unreadable config.json gives a new, unpaired one",
     Stored::unreadable,
     {{"url", "socks5://127.0.0.1:1080"}},
     proxy_alone()},
    {"the address is checked before config.json is read",
     Stored::unreadable,
     {{"url", "https://proxy.example"}},
     std::string("nur http:// oder socks5://")},
    {"a text of the wrong type is the framework's refusal",
     Stored::paired,
     {{"url", "http://proxy.example:3128"}, {"username", 7}},
     std::string("invalid args `username` for command `set_proxy`: expected a string or null, "
                 "got number")},
};

class SetProxyTest : public LocalPageTest, public ::testing::WithParamInterface<ProxyCase> {};

TEST_P(SetProxyTest, StoresAndRestartsOrChangesNothing) {
    const ProxyCase& c = GetParam();
    switch (c.stored) {
        case Stored::paired:
            ASSERT_TRUE(save_config(stored_config()));
            break;
        case Stored::paired_without_password:
            ASSERT_TRUE(save_config(with_proxy("http://old.example:8080", "anna", std::nullopt)));
            break;
        case Stored::unreadable:
            std::filesystem::create_directories(home());
            write_text(config_path(), "{kein JSON");
            break;
    }
    const std::string before =
        std::filesystem::is_regular_file(config_path()) ? read_text(config_path()) : std::string();
    start();

    const auto answer = call("set_proxy", c.args);
    if (const auto* config = std::get_if<ConnectorConfig>(&c.expected)) {
        EXPECT_EQ(answer, Json(nullptr));
        EXPECT_EQ(load_config(), *config);
        // The connector is stopped, the guard given up, and the program started again.
        ASSERT_TRUE(backend().wait_until([](const auto& b) { return !b.relaunches().empty(); }));
        EXPECT_EQ(backend().relaunches(),
                  std::vector<std::vector<std::string>>{{"korvane-desktop"}});
        EXPECT_EQ(backend().single_instance_releases(), 1);
        EXPECT_EQ(join(), 0);
    } else {
        EXPECT_EQ(answer, Result<Json>(fail(std::get<std::string>(c.expected))));
        EXPECT_EQ(std::filesystem::is_regular_file(config_path()) ? read_text(config_path())
                                                                  : std::string(),
                  before);
        // The loop still serves the page; no restart was asked for.
        EXPECT_TRUE(call("get_status"));
        EXPECT_TRUE(backend().relaunches().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SetProxyTest, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

class SetProxyWriteTest : public LocalPageTest {};

TEST_F(SetProxyWriteTest, ConfigJsonThatCannotBeWrittenGivesTheStoresText) {
    std::filesystem::create_directories(config_path());
    start();
    const auto answer = call("set_proxy", {{"url", "http://proxy.example:3128"}});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), save_config(ConnectorConfig{}).error());
    EXPECT_TRUE(call("get_status"));
    EXPECT_TRUE(backend().relaunches().empty());
}

}  // namespace
}  // namespace korvane::testing
