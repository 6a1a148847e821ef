#include "updater/update_manifest.hpp"

#include <gtest/gtest.h>

#include <string>

namespace korvane {
namespace {

constexpr std::string_view PLATFORM = "linux-x86_64";

TEST(UpdateManifest, ReadsTheEntryOfItsPlatform) {
    const auto manifest = parse_update_manifest(R"({
        "version": "0.2.0-rc.1",
        "notes": "ignored",
        "platforms": {
            "windows-x86_64": {"url": "https://h/w.msi", "signature": "b3RoZXI="},
            "linux-x86_64": {"url": "https://h/l.tar", "signature": "c2lnbmF0dXJl"}
        }
    })",
                                                PLATFORM);
    ASSERT_TRUE(manifest) << manifest.error();
    EXPECT_EQ(manifest->version_text, "0.2.0-rc.1");
    EXPECT_EQ(manifest->version, *parse_semver("0.2.0-rc.1"));
    EXPECT_EQ(manifest->package_url, "https://h/l.tar");
    EXPECT_EQ(manifest->signature, "signature");
}

TEST(UpdateManifest, SaysWhatIsWrong) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "kein JSON"},
        {R"({"version": "0.2.0",)", "kein JSON"},
        {R"(["0.2.0"])", "kein JSON-Objekt"},
        {R"({"platforms": {}})", "\"version\" fehlt oder ist kein Text"},
        {R"({"version": 2, "platforms": {}})", "\"version\" fehlt oder ist kein Text"},
        {R"({"version": "2.0", "platforms": {}})", "\"2.0\" ist keine semantische Version"},
        {R"({"version": "0.2.0"})", "\"platforms\" fehlt oder ist kein Objekt"},
        {R"({"version": "0.2.0", "platforms": []})", "\"platforms\" fehlt oder ist kein Objekt"},
        {R"({"version": "0.2.0", "platforms": {"linux-aarch64": {}}})",
         "kein Paket fuer linux-x86_64"},
        {R"({"version": "0.2.0", "platforms": {"linux-x86_64": "https://h/l.tar"}})",
         "\"linux-x86_64\" ist kein Objekt"},
        {R"({"version": "0.2.0", "platforms": {"linux-x86_64": {"signature": "c2ln"}}})",
         "\"url\" fuer linux-x86_64 fehlt oder ist keine http(s)-Adresse"},
        {R"({"version": "0.2.0", "platforms": {"linux-x86_64":
             {"url": "file:///tmp/l.tar", "signature": "c2ln"}}})",
         "\"url\" fuer linux-x86_64 fehlt oder ist keine http(s)-Adresse"},
        {R"({"version": "0.2.0", "platforms": {"linux-x86_64": {"url": "https://h/l.tar"}}})",
         "\"signature\" fuer linux-x86_64 fehlt oder ist kein Base64"},
        {R"({"version": "0.2.0", "platforms": {"linux-x86_64":
             {"url": "https://h/l.tar", "signature": "not base64!"}}})",
         "\"signature\" fuer linux-x86_64 fehlt oder ist kein Base64"},
    };
    for (const auto& [text, why] : cases) {
        const auto manifest = parse_update_manifest(text, PLATFORM);
        ASSERT_FALSE(manifest) << text;
        EXPECT_EQ(manifest.error(), "Ungueltiges Update-Manifest: " + why) << text;
    }
}

}  // namespace
}  // namespace korvane
