// Reading pairing texts: the prefixes, the URL rules, the form-urlencoded query and the refusals.

#include "shell/pairing.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <variant>

namespace korvane {
namespace {

ConnectorConfig paired(std::string relay, std::string box, std::string token) {
    ConnectorConfig config;
    config.relay_url = std::move(relay);
    config.box_id = std::move(box);
    config.connector_token = std::move(token);
    return config;
}

const std::string INCOMPLETE = "Pairing unvollstaendig: relay, box und token sind Pflicht";
const std::string UNKNOWN = "unbekannter korvane-Link (erwartet korvane://pair?...)";
const std::string BAD_RELAY = "relay muss eine ws:// oder wss://-Adresse sein";

TEST(ParsePairingInput, EveryFormOfTheText) {
    const ConnectorConfig plain = paired("wss://relay.example", "box-1", "tok-1");
    ConnectorConfig with_empty_app = plain;
    with_empty_app.app_url = "";
    ConnectorConfig with_web = plain;
    with_web.web_url = "https://web.example/";
    ConnectorConfig with_both = plain;
    with_both.app_url = "https://app.example";
    with_both.web_url = "";

    struct Case {
        const char* name;
        std::string input;
        std::variant<ConnectorConfig, std::string> expected;
    };
    const std::string keys = "relay=wss://relay.example&box=box-1&token=tok-1";
    const std::vector<Case> cases{
        {"link", "korvane://pair?" + keys, plain},
        {"link with a slash before the query", "korvane://pair/?" + keys, plain},
        {"white space and line breaks around it", " \t\r\n korvane://pair?" + keys + "\n\u00A0",
         plain},
        {"line break inside the query is dropped",
         "korvane://pair?relay=wss://relay.example&bo\r\nx=box-1&to\tken=tok-1", plain},
        {"bare code", keys, plain},
        {"bare code with one ?", "?" + keys, plain},
        {"bare code with two ?", "??" + keys, plain},
        {"doubled ? after the prefix makes the first key ?relay", "korvane://pair??" + keys,
         INCOMPLETE},
        {"open link", "korvane://open?path=/", UNKNOWN},
        {"scheme alone", "korvane://", UNKNOWN},
        {"pair written in capitals", "korvane://PAIR?" + keys, UNKNOWN},
        // Not a recognised prefix: read as a bare code whose first key is the whole link.
        {"scheme written in capitals", "KORVANE://pair?" + keys, INCOMPLETE},
        {"key in another letter case", "Relay=wss://relay.example&box=box-1&token=tok-1",
         INCOMPLETE},
        {"last of repeated keys counts",
         "relay=ws://old&box=x&box=box-1&token=tok-1&relay=wss://"
         "relay.example",
         plain},
        {"repeated token whose last value is empty", keys + "&token=", INCOMPLETE},
        {"key without = has an empty value", "relay=wss://relay.example&box=box-1&token",
         INCOMPLETE},
        {"+ is a space and %2B a plus", "relay=wss://relay.example&box=box+1&token=tok%2B1",
         paired("wss://relay.example", "box 1", "tok+1")},
        {"percent escapes that are not UTF-8", "relay=wss://relay.example&box=%FF&token=tok-1",
         paired("wss://relay.example", "\uFFFD", "tok-1")},
        {"keys after # are lost", "relay=wss://relay.example&box=box-1#&token=tok-1", INCOMPLETE},
        {"relay scheme in capitals", "relay=WSS://relay.example&box=box-1&token=tok-1", BAD_RELAY},
        {"relay of another scheme", "relay=https://relay.example&box=box-1&token=tok-1", BAD_RELAY},
        {"ws:// with nothing after it", "relay=ws://&box=box-1&token=tok-1",
         paired("ws://", "box-1", "tok-1")},
        {"values are not trimmed", "relay=wss://relay.example&box=%20box-1&token=tok-1",
         paired("wss://relay.example", " box-1", "tok-1")},
        {"empty app is kept, web absent stays unset", keys + "&app=", with_empty_app},
        {"web given", keys + "&web=https://web.example/", with_web},
        {"app and an empty web", keys + "&app=https://app.example&web=", with_both},
        {"other keys are ignored", keys + "&profile=cloud&distro=Ubuntu", plain},
        {"empty text", "", INCOMPLETE},
    };
    for (const Case& c : cases) {
        const Result<ConnectorConfig> got = parse_pairing_input(c.input);
        if (const auto* config = std::get_if<ConnectorConfig>(&c.expected)) {
            ASSERT_TRUE(got) << c.name << ": " << got.error();
            EXPECT_EQ(*got, *config) << c.name;
            EXPECT_EQ(got->profile, "local") << c.name;
        } else {
            ASSERT_FALSE(got) << c.name;
            EXPECT_EQ(got.error(), std::get<std::string>(c.expected)) << c.name;
        }
    }
}

TEST(ParsePairingLink, AHandedLinkIsReadOnlyInItsKorvaneSlashSlashForm) {
    const ConnectorConfig plain = paired("wss://relay.example", "box-1", "tok-1");
    const std::string keys = "relay=wss://relay.example&box=box-1&token=tok-1";
    const std::pair<std::string, std::optional<ConnectorConfig>> cases[] = {
        {"korvane://pair?" + keys, plain},       {"korvane://pair/?" + keys, plain},
        {"korvane:x&" + keys, std::nullopt},     {"korvane:?&" + keys, std::nullopt},
        {"korvane:/x&" + keys, std::nullopt},    {"korvane:&" + keys, std::nullopt},
        {"korvane://open?path=/", std::nullopt},
    };
    for (const auto& [link, expected] : cases) {
        const Result<ConnectorConfig> got = parse_pairing_link(link);
        if (expected) {
            ASSERT_TRUE(got) << link << ": " << got.error();
            EXPECT_EQ(*got, *expected) << link;
        } else {
            ASSERT_FALSE(got) << link;
            EXPECT_EQ(got.error(), UNKNOWN) << link;
        }
        // Pasted into the page, the same texts other than korvane:// links are bare codes.
        if (!link.starts_with("korvane://")) {
            const Result<ConnectorConfig> pasted = parse_pairing_input(link);
            ASSERT_TRUE(pasted) << link << ": " << pasted.error();
            EXPECT_EQ(*pasted, plain) << link;
        }
    }
}

}  // namespace
}  // namespace korvane
