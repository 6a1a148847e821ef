/*
 * Tests the connector configuration file. parse_config is checked against a table of texts in
 * object and positional-array form, and against deep nesting inside skipped members. save, load
 * and web_base_url are checked on real files. ConfigFileTest points KORVANE_HOME at a fresh
 * temporary folder before each test, so config_path() and every save and load use that folder.
 */
#include "config_store/config_file.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "config_store/home.hpp"
#include "config_store/web_base.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace korvane {
namespace {

// Sets the three required fields; every other field keeps its default, which the table and the
// saved-file checks both rely on.
ConnectorConfig required_only() {
    ConnectorConfig config;
    config.relay_url = "wss://relay.example";
    config.box_id = "box-1";
    config.connector_token = "tok";
    return config;
}

struct ParseCase {
    const char* name;
    std::string text;
    std::optional<ConnectorConfig> expected;
};

std::vector<ParseCase> parse_cases() {
    const auto base = required_only();
    // Each case built this way starts from a copy of base, so it differs from base only in what
    // its lambda sets.
    auto with = [&](auto change) {
        ConnectorConfig c = base;
        change(c);
        return std::optional<ConnectorConfig>(c);
    };
    // The required members in object form, spliced into most cases so that each case varies only
    // what it tests.
    const std::string req =
        R"("relayUrl":"wss://relay.example","boxId":"box-1","connectorToken":"tok")";
    return {
        {"required only", "{" + req + "}", base},
        {"white space around", " \t\r\n{" + req + "}\n\n", base},
        {"other order",
         R"({"connectorToken":"tok","boxId":"box-1","relayUrl":"wss://relay.example"})", base},
        {"unknown keys of any kind, repeated",
         "{" + req + R"(,"x":{"a":[1,{"b":null}]},"x":[true,false],"y":1.5e3})", base},
        {"optional null is unset", "{" + req + R"(,"distro":null,"webUrl":null})", base},
        {"optional empty stays set", "{" + req + R"(,"distro":""})",
         with([](auto& c) { c.distro = ""; })},
        {"every field",
         "{" + req +
             R"(,"appUrl":"a","webUrl":"w","profile":"p","agentCwd":"c","proxyUrl":"pu",)"
             R"("proxyUsername":"u","proxyPassword":"pw","distro":"d","distroUser":"du"})",
         with([](auto& c) {
             // Each optional field gets a different text, so a key read into the wrong field shows
             // as a mismatch.
             c.app_url = "a";
             c.web_url = "w";
             c.profile = "p";
             c.agent_cwd = "c";
             c.proxy_url = "pu";
             c.proxy_username = "u";
             c.proxy_password = "pw";
             c.distro = "d";
             c.distro_user = "du";
         })},
        {"escapes and non-ASCII", "{" + req + R"(,"agentCwd":"C:\\x \"y\" \u00e4\n/\/"})",
         with([](auto& c) { c.agent_cwd = "C:\\x \"y\" \xC3\xA4\n//"; })},
        {"empty required fields still read", R"({"relayUrl":"","boxId":"","connectorToken":""})",
         with([](auto& c) { c.relay_url = c.box_id = c.connector_token = ""; })},
        {"array of the required three", R"(["wss://relay.example","box-1","tok"])", base},
        {"array with nulls for optional fields",
         R"(["wss://relay.example","box-1","tok",null,"w","p"])", with([](auto& c) {
             // Array positions are fixed: the required three at indexes 0 to 2, webUrl at 4 and
             // profile at 5. The twelve-element case has "local" at 5 and "d" at 10 and still
             // equals base with only distro set, so base already carries profile "local". A null
             // at 5 is rejected, just as a null profile member is.
             c.web_url = "w";
             c.profile = "p";
         })},
        {"array of twelve",
         R"(["wss://relay.example","box-1","tok",null,null,"local",null,null,null,null,"d",null])",
         with([](auto& c) { c.distro = "d"; })},

        {"array of thirteen",
         R"(["wss://relay.example","box-1","tok",null,null,"local",null,null,null,null,"d",null,"x"])",
         std::nullopt},
        {"array of two", R"(["wss://relay.example","box-1"])", std::nullopt},
        {"array with a nested array", R"(["wss://relay.example","box-1",["tok"]])", std::nullopt},
        {"array with null profile", R"(["wss://relay.example","box-1","tok",null,null,null])",
         std::nullopt},
        {"known key twice", "{" + req + R"(,"boxId":"box-2"})", std::nullopt},
        {"optional key twice", "{" + req + R"(,"distro":null,"distro":"x"})", std::nullopt},
        {"missing required key", R"({"relayUrl":"r","boxId":"b"})", std::nullopt},
        {"number in place of a string", "{" + req + R"(,"distro":5})", std::nullopt},
        {"boolean in place of a string", "{" + req + R"(,"agentCwd":true})", std::nullopt},
        {"object in place of a string", "{" + req + R"(,"agentCwd":{}})", std::nullopt},
        {"profile null", "{" + req + R"(,"profile":null})", std::nullopt},
        {"required key null", R"({"relayUrl":null,"boxId":"b","connectorToken":"t"})",
         std::nullopt},
        {"trailing comma", "{" + req + ",}", std::nullopt},
        {"text after the object", "{" + req + "} x", std::nullopt},
        {"two objects", "{" + req + "}{" + req + "}", std::nullopt},
        {"byte-order mark", "\xEF\xBB\xBF{" + req + "}", std::nullopt},
        {"not UTF-8", "{" + req + ",\"distro\":\"\xFF\"}", std::nullopt},
        {"a string", R"("wss://relay.example")", std::nullopt},
        {"a number", "42", std::nullopt},
        {"null", "null", std::nullopt},
        {"empty", "", std::nullopt},
        {"truncated", "{" + req.substr(0, 30), std::nullopt},
        {"comment", "{" + req + "} // note", std::nullopt},
        {"key differs in case", R"({"relayurl":"r","boxId":"b","connectorToken":"t"})",
         std::nullopt},
        // What a crash or an outside writer leaves: the whole value, then zero bytes.
        {"a zero byte after the object", "{" + req + "}" + std::string(1, '\0'), std::nullopt},
        {"zero bytes and more after the object", "{" + req + "}\n" + std::string(64, '\0') + "x",
         std::nullopt},
        {"a zero byte after the array",
         R"(["wss://relay.example","box-1","tok"])" + std::string(1, '\0'), std::nullopt},
        {"a zero byte inside a string",
         "{" + req + ",\"distro\":\"a" + std::string(1, '\0') + "\"}", std::nullopt},
        // Unknown members are skipped whatever their values; no double holds these numbers.
        {"unknown member beyond a double's range", "{" + req + R"(,"x":1e400,"y":-1E+999})", base},
        {"unknown member of several hundred digits",
         "{" + req + R"(,"x":)" + std::string(400, '9') + "." + std::string(400, '1') + "}", base},
        {"huge number nested in an unknown member", "{" + req + R"(,"x":{"y":[2e99999]}})", base},
        {"number with a leading zero", "{" + req + R"(,"x":01})", std::nullopt},
        {"number without digits after the point", "{" + req + R"(,"x":1.})", std::nullopt},
        {"number without exponent digits", "{" + req + R"(,"x":1e+})", std::nullopt},
        {"number with a plus sign", "{" + req + R"(,"x":+1})", std::nullopt},
        {"lone surrogate escape", "{" + req + R"(,"agentCwd":"\ud800"})", std::nullopt},
        {"surrogate pair escape", "{" + req + R"(,"agentCwd":"\ud83d\ude00"})",
         with([](auto& c) { c.agent_cwd = "\xF0\x9F\x98\x80"; })},
        {"raw control character in a string", "{" + req + ",\"agentCwd\":\"a\tb\"}", std::nullopt},
        {"unknown literal", "{" + req + R"(,"x":nul})", std::nullopt},
    };
}

TEST(ParseConfig, TableOfTexts) {
    // The case name goes into the failure message so the failing row can be found. EXPECT does not
    // stop the loop, so every row runs.
    for (const auto& c : parse_cases()) {
        EXPECT_EQ(parse_config(c.text), c.expected) << c.name;
    }
}

TEST(ParseConfig, DeepNestingInAnUnknownKeyIsSkippedWithoutCrashing) {
    // 200000 unclosed brackets must end in a rejection without crashing. 5000 closed levels are
    // skipped, and the required fields are still read.
    const std::string deep(200000, '[');
    EXPECT_EQ(parse_config(R"({"relayUrl":"r","boxId":"b","connectorToken":"t","x":)" + deep),
              std::nullopt);
    const std::string balanced = std::string(5000, '[') + std::string(5000, ']');
    const auto config =
        parse_config(R"({"relayUrl":"r","boxId":"b","connectorToken":"t","x":)" + balanced + "}");
    ASSERT_TRUE(config);
    EXPECT_EQ(config->box_id, "b");
}

class ConfigFileTest : public ::testing::Test {
  protected:
    // Each test gets its own home path inside the temporary folder. It is not created here, so
    // save_config has to create it.
    void SetUp() override { env.set("KORVANE_HOME", (dir / "home").string()); }
    testing::TempDir dir;
    testing::ScopedEnv env;
};

TEST_F(ConfigFileTest, MinimalConfigIsSixLines) {
    // Only the required fields are set, yet the file also holds "profile": "local". It is written
    // in a fixed key order, with a two-space indent and a final newline.
    auto saved = save_config(required_only());
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(*saved, dir / "home" / "config.json");
    EXPECT_EQ(testing::read_text(*saved),
              "{\n"
              "  \"relayUrl\": \"wss://relay.example\",\n"
              "  \"boxId\": \"box-1\",\n"
              "  \"connectorToken\": \"tok\",\n"
              "  \"profile\": \"local\"\n"
              "}\n");
}

TEST_F(ConfigFileTest, EscapesAsJsonWithLowerCaseHex) {
    ConnectorConfig config = required_only();
    static constexpr char raw[] = "q\" b\\ \b\f\n\r\t \x01\x1f / \xC3\xA4";
    // sizeof raw - 1 drops only the terminating zero.
    config.agent_cwd = std::string(raw, sizeof raw - 1);
    ASSERT_TRUE(save_config(config));
    const auto text = testing::read_text(config_path());
    EXPECT_NE(text.find(R"("agentCwd": "q\" b\\ \b\f\n\r\t \u0001\u001f / )"
                        "\xC3\xA4\"\n}"),
              std::string::npos)
        << text;
}

TEST_F(ConfigFileTest, SaveThenLoadGivesTheSameConfigIncludingEmptyTexts) {
    // A default config has empty required fields. It still saves and loads back equal, but it does
    // not count as paired.
    ConnectorConfig config;
    config.profile = "";
    config.web_url = "";
    config.proxy_password = "p\xC3\xA4ss \"w\"";
    config.distro_user = " ";
    ASSERT_TRUE(save_config(config));
    EXPECT_EQ(load_config(), config);
    EXPECT_EQ(load_paired_config(), std::nullopt);  // empty required fields
}

TEST_F(ConfigFileTest, PairedTestCountsWhiteSpaceAsACharacter) {
    ConnectorConfig config = required_only();
    // One space is enough for a required field to count as present. Only an empty text makes
    // load_paired_config give nothing, while load_config still succeeds.
    config.relay_url = " ";
    ASSERT_TRUE(save_config(config));
    EXPECT_EQ(load_paired_config(), config);
    config.box_id = "";
    ASSERT_TRUE(save_config(config));
    EXPECT_TRUE(load_config());
    EXPECT_EQ(load_paired_config(), std::nullopt);
}

TEST_F(ConfigFileTest, NullOptionalKeyIsLeftOutOfTheNextWrite) {
    testing::write_text(config_path(),
                        R"({"relayUrl":"r","boxId":"b","connectorToken":"t","distro":null})");
    auto config = load_config();
    ASSERT_TRUE(config);
    ASSERT_TRUE(save_config(*config));
    // A null that was read as unset is not written back as null; the key is left out entirely.
    EXPECT_EQ(testing::read_text(config_path()).find("distro"), std::string::npos);
}

TEST_F(ConfigFileTest, CreatesMissingParentsAndAnOwnerOnlyFile) {
    env.set("KORVANE_HOME", (dir / "a" / "b" / "c").string());
    ASSERT_TRUE(save_config(required_only()));
    struct stat info {};
    ASSERT_EQ(::stat(config_path().c_str(), &info), 0);
    // The permission bits must be exactly 0600, even after three missing parent folders are
    // created.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ConfigFileTest, FailedWriteKeepsTheOldPairingAndLeavesNoTemporaryFile) {
    ASSERT_TRUE(save_config(required_only()));
    const std::string before = testing::read_text(config_path());

    // A full disk: writes beyond 16 bytes fail with EFBIG instead of raising SIGXFSZ.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, going past RLIMIT_FSIZE makes the write fail with EFBIG instead of
    // killing the process. The 16-byte limit is below the size of any saved config.
    rlimit old_limit{};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    small.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // A 100-character password ensures the new text is longer than the limit.
    ConnectorConfig bigger = required_only();
    bigger.proxy_password = std::string(100, 'p');
    // The limit and the handler are restored before any ASSERT, because a failing ASSERT returns
    // from the test at once.
    auto failed = save_config(bigger);
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), config_path().string() + ": File too large (os error 27)");
    // The old text is unchanged, and the home folder holds a single entry, so no temporary file is
    // left beside config.json.
    EXPECT_EQ(testing::read_text(config_path()), before);
    EXPECT_EQ(load_paired_config(), required_only());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "home"), {}), 1);
}

TEST_F(ConfigFileTest, FailuresNameThePathThatCouldNotBeWritten) {
    // The home folder cannot be created: its place is taken by a file.
    testing::write_text(dir / "file", "not a folder");
    env.set("KORVANE_HOME", (dir / "file" / "home").string());
    auto failed = save_config(required_only());
    ASSERT_FALSE(failed);
    // The error names the folder that could not be made, followed by the system's message and
    // code, here ENOTDIR.
    EXPECT_EQ(failed.error(), (dir / "file" / "home").string() + ": Not a directory (os error 20)");

    // config.json cannot be replaced: it is a folder.
    env.set("KORVANE_HOME", (dir / "home2").string());
    // config.json is a non-empty folder, so it cannot be replaced, and the error names that path
    // with EISDIR.
    std::filesystem::create_directories(dir / "home2" / "config.json" / "x");
    failed = save_config(required_only());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(),
              (dir / "home2" / "config.json").string() + ": Is a directory (os error 21)");
}

TEST_F(ConfigFileTest, MissingFileIsNoConfiguration) {
    // A missing file counts as no configuration, not as an error.
    EXPECT_EQ(load_config(), std::nullopt);
    EXPECT_EQ(load_paired_config(), std::nullopt);
}

TEST_F(ConfigFileTest, WebBaseUrlPrefersTheStoredWebUrlEvenWhenEmpty) {
    // With no file, or with no webUrl stored, the default base is used.
    EXPECT_EQ(web_base_url(), "https://korvane.com");
    ConnectorConfig config = required_only();
    ASSERT_TRUE(save_config(config));
    EXPECT_EQ(web_base_url(), "https://korvane.com");
    config.web_url = "http://127.0.0.1:9/";
    ASSERT_TRUE(save_config(config));
    EXPECT_EQ(web_base_url(), "http://127.0.0.1:9/");
    config.web_url = "";
    ASSERT_TRUE(save_config(config));
    // A stored empty text is returned as it is, with no fallback to the default.
    EXPECT_EQ(web_base_url(), "");
    // Every trailing slash is removed, not just the last one.
    EXPECT_EQ(without_trailing_slashes("https://x.example///"), "https://x.example");
}

}  // namespace
}  // namespace korvane
