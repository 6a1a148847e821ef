/*
 * Unit tests for the connector's helpers: the manifest's text scan, the Node.js version check, the
 * removal of Windows extended-length prefixes, the connector's start command, the SHA-256 file
 * digest and the status object. Most tests are tables of input and expected output checked one row
 * at a time. Only the start-command test and the digest test change the environment, and each does
 * so through a ScopedEnv.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "connector/connector_status.hpp"
#include "connector/installation.hpp"
#include "connector/manifest.hpp"
#include "connector/provisioning.hpp"
#include "connector/sha256_file.hpp"
#include "connector/supervisor_round.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace korvane {
namespace {

// The rows pin a text scan, not JSON parsing: it takes the first quoted occurrence of the key,
// then the first colon after it, then the first quoted text after that, with no unescaping; with
// no colon or no closing quote it finds nothing.
TEST(ManifestField, TextScan) {
    const std::tuple<std::string, std::string, std::optional<std::string>> cases[] = {
        {R"({"commit": "abc123", "node": "20.11.1"})", "commit", "abc123"},
        {R"({"commit":"", "node":"20.11.1"})", "commit", ""},
        {R"({"node": "20.11.1"})", "commit", std::nullopt},
        {R"({"commit": 42, "node": "20.11.1"})", "commit", "node"},           // next quoted text
        {R"({"tag": "commit", "x": "y", "commit": "real"})", "commit", "y"},  // matched in a value
        {R"({"commit": "a\"b"})", "commit", "a\\"},                           // no unescaping
        {R"({"commit" "abc"})", "commit", std::nullopt},
        {R"({"commit": "abc)", "commit", std::nullopt},
        {R"({"commit": )", "commit", std::nullopt},
    };
    for (const auto& [text, key, expected] : cases) {
        EXPECT_EQ(manifest_field(text, key), expected) << text;
    }
}

// The length limit sits at twenty: "123456.123456.12345" has 19 characters and passes, while
// "1234567.123456.123456" has 21 and fails.
TEST(NodeVersion, ThreeDottedDigitGroupsOfAtMostTwentyCharacters) {
    const std::pair<std::string, bool> cases[] = {
        {"20.11.1", true},    {"0.0.0", true},    {"123456.123456.12345", true},
        {"v20.11.1", false},  {"20.11", false},   {"20..1", false},
        {"20.11.1.1", false}, {"20.1a.1", false}, {"1234567.123456.123456", false},
        {"", false},          {".1.1", false},    {"1.1.", false},
        {"20.11.1 ", false},
    };
    for (const auto& [version, usable] : cases) {
        EXPECT_EQ(is_usable_node_version(version), usable) << version;
    }
}

// Only the drive form and the UNC form are rewritten, UNC to a leading double backslash; a volume
// form and unprefixed paths come back unchanged.
TEST(StripVerbatimPrefix, ExtendedLengthForms) {
    const std::pair<std::string, std::string> cases[] = {
        {"\\\\?\\C:\\Users\\a\\.korvane", "C:\\Users\\a\\.korvane"},
        {"\\\\?\\UNC\\server\\share\\x", "\\\\server\\share\\x"},
        {"\\\\?\\Volume{1234}\\x", "\\\\?\\Volume{1234}\\x"},
        {"C:\\plain", "C:\\plain"},
        {"/tmp/x", "/tmp/x"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(strip_verbatim_prefix(in), out);
    }
}

TEST(ConnectorStartCommand, RootUserAndWorkingFolder) {
    testing::ScopedEnv env;
    env.set("SystemRoot", "/sr");
    // The working folder is trimmed of surrounding blanks and tabs before it becomes the last
    // argument.
    const auto own = connector_start_command({"korvane", "korvane", true}, "  /work/dir \t");
    ASSERT_EQ(own.args.size(), 10u);
    EXPECT_EQ((std::vector<std::string>(own.args.begin(), own.args.begin() + 6)),
              (std::vector<std::string>{"-d", "korvane", "-u", "korvane", "--exec", "/bin/sh"}));
    EXPECT_EQ(own.args[6], "-lc");
    EXPECT_TRUE(own.args[7].starts_with(
        R"(S="$HOME/.korvane/connector-staged"; D="/opt/korvane/connector"; )"));
    EXPECT_NE(own.args[7].find(R"([ -x "$N" ] || N="/opt/korvane/node/bin/node";)"),
              std::string::npos);
    EXPECT_EQ(own.args[8], "sh");
    EXPECT_EQ(own.args[9], "/work/dir");

    // A blank or absent folder adds no argument, so the list ends with "sh".
    for (const auto& cwd : {std::optional<std::string>("   "), std::optional<std::string>()}) {
        // Without a user there is no "-u" pair, so the script moves from index 7 to 5. A
        // distribution that is not the program's own installs under $HOME rather than /opt.
        const auto other = connector_start_command({"Ubuntu", std::nullopt, false}, cwd);
        EXPECT_EQ(other.args.back(), "sh");
        EXPECT_NE(other.args[5].find(R"(D="$HOME/.korvane/connector")"), std::string::npos);
    }
    EXPECT_EQ(agent_cwd_of(std::nullopt), std::nullopt);
    ConnectorConfig config;
    config.agent_cwd = " x ";
    // The configured folder is handed on untrimmed.
    EXPECT_EQ(agent_cwd_of(config), " x ");
}

// A digest the library cannot compute is an error text, never the digest of nothing. OpenSSL
// reads its configuration once per process, so the check runs in a child of its own whose
// configuration loads no provider with SHA-256 in it.
TEST(Sha256File, ADigestTheLibraryCannotComputeIsAnError) {
    testing::TempDir dir;
    testing::write_text(dir / "abc", "abc");
    testing::write_text(dir / "openssl.cnf",
                        "openssl_conf = init\n[init]\nproviders = providers\n"
                        "[providers]\nnull = null_provider\n[null_provider]\nactivate = 1\n");
    testing::ScopedEnv env;
    env.set("OPENSSL_CONF", (dir / "openssl.cnf").string());
    // The threadsafe style starts the test binary again for the child, so the child's OpenSSL
    // reads the null-provider configuration from OPENSSL_CONF at its start.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool refused = sha256_file(dir / "abc") ==
                                 fail((dir / "abc").string() + ": SHA-256 nicht berechenbar");
            std::_Exit(refused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ConnectorStatusJson, KeysInOrder) {
    ConnectorStatus status{ConnectorState::wsl_missing, std::nullopt, 3, "kein \"WSL\"", "/l"};
    // Keys come in a fixed order, and an absent pid or error becomes null.
    EXPECT_EQ(
        connector_status_json(status).dump(),
        R"({"state":"wsl_missing","pid":null,"restarts":3,"last_error":"kein \"WSL\"","log_path":"/l"})");
    status = {ConnectorState::running, 4242, 0, std::nullopt, "/l"};
    EXPECT_EQ(connector_status_json(status).dump(),
              R"({"state":"running","pid":4242,"restarts":0,"last_error":null,"log_path":"/l"})");
}

// An error text or a path that is no UTF-8 (a file name's bytes) is shown, never a failure to
// write the object.
TEST(ConnectorStatusJson, TextsThatAreNotUtf8GetTheReplacementCharacter) {
    const ConnectorStatus status{ConnectorState::broken, std::nullopt, 0, "a\xFF b", "/l\xC3"};
    // The lone \xFF and the truncated lead byte \xC3 each turn into U+FFFD, written as the bytes
    // EF BF BD.
    EXPECT_EQ(
        connector_status_json(status).dump(),
        "{\"state\":\"broken\",\"pid\":null,\"restarts\":0,\"last_error\":\"a\xEF\xBF\xBD b\","
        "\"log_path\":\"/l\xEF\xBF\xBD\"}");
}

}  // namespace
}  // namespace korvane
