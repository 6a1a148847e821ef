// The unpair notification: the request through the system's curl, its configuration text and
// the lines on standard error.

#include "shell/unpair_notification.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/connector_machine.hpp"
#include "support/mock_service.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace korvane::testing {
namespace {

ConnectorConfig paired_at(std::optional<std::string> app_url) {
    ConnectorConfig config = paired_config();
    config.app_url = std::move(app_url);
    return config;
}

// notify_unpair's lines on standard error.
std::string notify_and_capture(const ConnectorConfig& config) {
    ::testing::internal::CaptureStderr();
    notify_unpair(config);
    return ::testing::internal::GetCapturedStderr();
}

TEST(UnpairCurlConfig, SevenLinesWithTheValuesEscaped) {
    ConnectorConfig tricky = paired_at("https://app.example///");
    tricky.box_id = "b\"x\\y\nz";
    tricky.connector_token = "t\"o\\k\r\n\t";
    struct Case {
        const char* name;
        ConnectorConfig config;
        std::string url_line;
        std::string token_line;
        std::string data_line;
    };
    const std::vector<Case> cases{
        {"appUrl absent: the service's origin", paired_at(std::nullopt),
         "url = \"https://korvane.com/api/boxes/unpair\"",
         "header = \"Authorization: Bearer token-7\"", R"(data = "{\"boxId\":\"box-7\"}")"},
        {"appUrl empty: the bare path", paired_at(""), R"(url = "/api/boxes/unpair")",
         "header = \"Authorization: Bearer token-7\"", R"(data = "{\"boxId\":\"box-7\"}")"},
        {"every trailing / goes, quotes, backslashes and breaks are escaped", tricky,
         R"(url = "https://app.example/api/boxes/unpair")",
         R"(header = "Authorization: Bearer t\"o\\k\r\n\t")",
         // JSON escapes the box's characters once, the configuration once more.
         R"(data = "{\"boxId\":\"b\\\"x\\\\y\\nz\"}")"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unpair_curl_config(c.config),
                  c.url_line +
                      "\n"
                      "request = \"POST\"\n"
                      "max-time = 10\n"
                      "silent\n"
                      "header = \"Content-Type: application/json\"\n" +
                      c.token_line + "\n" + c.data_line + "\n")
            << c.name;
    }
}

TEST(NotifyUnpair, TheValuesReachTheServiceUnchanged) {
    MockService service;
    ConnectorConfig config = paired_at(service.url() + "///");
    config.box_id = "b\"x\\y\nz";
    config.connector_token = "t\"o\\k";
    EXPECT_EQ(notify_and_capture(config), "");

    const nlohmann::json requests = service.requests();
    ASSERT_EQ(requests.size(), 1u) << requests.dump(1);
    const nlohmann::json& request = requests[0];
    EXPECT_EQ(request["method"], "POST");
    EXPECT_EQ(request["path"], "/api/boxes/unpair");
    EXPECT_EQ(request["headers"]["content-type"], "application/json");
    EXPECT_EQ(request["headers"]["authorization"], "Bearer t\"o\\k");
    EXPECT_EQ(request["body"], R"({"boxId":"b\"x\\y\nz"})");
    EXPECT_EQ(request["json"], (nlohmann::json{{"boxId", "b\"x\\y\nz"}}));
}

TEST(NotifyUnpair, AnErrorStatusOfTheServiceIsNoFailure) {
    MockService service({.rootfs = {}, .node_dist = {}, .fail_rootfs = false, .fail_unpair = true});
    EXPECT_EQ(notify_and_capture(paired_at(service.url())), "");
    EXPECT_EQ(service.requests().size(), 1u);
}

TEST(NotifyUnpair, AnAddressWithQuoteBackslashAndLineBreakStaysOneValue) {
    // curl itself says which address it read; the line break makes the address unusable.
    TempDir bin;
    const auto seen = bin / "seen-url";
    write_program(bin / "curl",
                  "#!/bin/sh\n/usr/bin/curl -w '%{url}' \"$@\" > '" + seen.string() + "'\n");
    MockService service;
    const std::string address = service.url() + "/a\"b\\c\nd";
    std::string err;
    {
        ScopedEnv env;
        env.set("PATH", bin.path().string() + ":/usr/bin:/bin");
        err = notify_and_capture(paired_at(address));
    }
    EXPECT_EQ(err, "[desktop] Unpair: Server nicht informiert (curl exit code: 3)\n");
    EXPECT_EQ(read_text(seen), address + "/api/boxes/unpair");
    EXPECT_TRUE(service.requests().empty());
}

TEST(NotifyUnpair, AnEmptyAppUrlGivesCurlsStatus) {
    EXPECT_EQ(notify_and_capture(paired_at("")),
              "[desktop] Unpair: Server nicht informiert (curl exit code: 3)\n");
}

TEST(NotifyUnpair, NoCurlOnThePath) {
    TempDir empty;
    ScopedEnv env;
    env.set("PATH", empty.path().string());
    EXPECT_EQ(notify_and_capture(paired_at("http://127.0.0.1:9")),
              "[desktop] Unpair: curl nicht gefunden, Server nicht informiert\n");
}

}  // namespace
}  // namespace korvane::testing
