// The update check and the signed download against the mock service, with packages signed by the
// real minisign tool.
#include "updater/updater.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/os_name.hpp"
#include "support/mock_service.hpp"
#include "support/temp_dir.hpp"
#include "support/update_release.hpp"

namespace korvane {
namespace {
namespace fs = std::filesystem;
using testing::MockService;
using testing::MockServiceOptions;
using testing::read_text;
using testing::sign_file;
using testing::SignatureFormat;
using testing::SigningKeys;
using testing::TempDir;
using testing::write_text;

constexpr std::string_view PRODUCT = "korvane";
constexpr std::string_view CURRENT = "0.1.45";
constexpr std::string_view ENDPOINT_PATH =
    "/api/desktop/update/{{target}}/{{arch}}/{{current_version}}";

class UpdaterAgainstService : public ::testing::Test {
  protected:
    TempDir dir;
    SigningKeys keys = testing::make_signing_keys(dir / "keys");
    fs::path package = dir / "package.tar";

    void SetUp() override { write_text(package, "package bytes " + std::string(5000, 'p')); }

    Updater updater(const MockService& service, std::string_view path = ENDPOINT_PATH) {
        auto built =
            Updater::build(service.url() + std::string(path), keys.setting(), PRODUCT, CURRENT);
        EXPECT_TRUE(built) << (built ? std::string() : built.error());
        return std::move(built).value();
    }

    MockServiceOptions offering(std::string version, const fs::path& served,
                                const fs::path& signature) {
        return {.update_version = std::move(version),
                .update_package = served,
                .update_signature = signature};
    }
};

TEST_F(UpdaterAgainstService, DownloadsAGoodPackageAndAsksWithThePlaceholdersFilledIn) {
    for (const auto format : {SignatureFormat::prehashed, SignatureFormat::legacy}) {
        MockService service(
            offering("0.2.0", package, sign_file(keys, package, "korvane 0.2.0", format)));
        const Updater checker = updater(service);
        const auto offered = checker.check();
        ASSERT_TRUE(offered) << offered.error();
        ASSERT_TRUE(offered->has_value());
        EXPECT_EQ((*offered)->version, "0.2.0");
        const auto bytes = checker.download(**offered);
        ASSERT_TRUE(bytes) << bytes.error();
        EXPECT_EQ(*bytes, read_text(package));

        const auto asked = service.requests().at(0);
        EXPECT_EQ(asked["path"],
                  fmt::format("/api/desktop/update/{}/{}/0.1.45", os_name(), update_arch()));
    }
}

TEST_F(UpdaterAgainstService, RefusesPackagesWhoseSignatureDoesNotHold) {
    const fs::path signature = sign_file(keys, package, "korvane 0.2.0");
    const fs::path flipped = dir / "flipped.tar";
    std::string bytes = read_text(package);
    bytes[2500] ^= 0x20;
    write_text(flipped, bytes);

    const SigningKeys other = testing::make_signing_keys(dir / "other");
    const fs::path other_package = dir / "other" / "package.tar";
    fs::copy_file(package, other_package);
    const fs::path by_other = sign_file(other, other_package, "korvane 0.2.0");

    const fs::path comment_changed = dir / "comment.minisig";
    std::string text = read_text(signature);
    text.replace(text.find("korvane 0.2.0"), 13, "korvane 0.2.1");
    write_text(comment_changed, text);

    struct Case {
        std::string name;
        fs::path served;
        fs::path signature;
        std::string error;
    };
    const Case cases[] = {
        {"a flipped byte", flipped, signature, "Signatur passt nicht zum Paket"},
        {"signed by another key", package, by_other,
         fmt::format("Signatur von einem anderen Schluessel ({} statt {})",
                     key_id_text(parse_minisign_public_key(other.setting())->key_id),
                     key_id_text(parse_minisign_public_key(keys.setting())->key_id))},
        {"the trusted comment changed", package, comment_changed,
         "Signatur des vertrauenswuerdigen Kommentars ungueltig"},
    };
    for (const Case& c : cases) {
        MockService service(offering("0.2.0", c.served, c.signature));
        const Updater checker = updater(service);
        const auto offered = checker.check();
        ASSERT_TRUE(offered && offered->has_value()) << c.name;
        const auto downloaded = checker.download(**offered);
        ASSERT_FALSE(downloaded) << c.name;
        EXPECT_EQ(downloaded.error(), c.error) << c.name;
    }
}

TEST_F(UpdaterAgainstService, ThePackageMustBeSignedForExactlyTheOfferedVersion) {
    struct Case {
        std::string offered;
        std::string comment;
    };
    const Case refused[] = {
        {"0.2.0", "korvane 0.1.40"},  // an older release offered as newer
        {"0.2.0", "korvane 0.2.01"},
        {"0.2.0", "korvane 0.2.0-rc1"},
        {"0.2.0", "korvane 0.2.0 "},
        {"0.2.0", "korvane 0.2"},
        {"0.2.0-rc1", "korvane 0.2.0"},
        {"0.2.0", "korvane  0.2.0"},
        {"0.2.0", "Korvane 0.2.0"},
        {"0.2.0", "0.2.0"},
        {"0.2.0", "timestamp:1700000000\tfile:korvane-0.2.0-linux-x86_64.tar\thashed"},
    };
    for (const Case& c : refused) {
        MockService service(offering(c.offered, package, sign_file(keys, package, c.comment)));
        const Updater checker = updater(service);
        const auto offered = checker.check();
        ASSERT_TRUE(offered && offered->has_value()) << c.comment;
        ASSERT_EQ((*offered)->version, c.offered);
        const auto downloaded = checker.download(**offered);
        ASSERT_FALSE(downloaded) << c.offered << " signed as " << c.comment;
        EXPECT_EQ(downloaded.error(), fmt::format("Signatur gilt fuer \"{}\", nicht fuer "
                                                  "\"korvane {}\"",
                                                  c.comment, c.offered));
    }
    for (const std::string version : {"0.2.0", "0.2.0-rc1", "1.0.0+build.7"}) {
        MockService service(
            offering(version, package, sign_file(keys, package, "korvane " + version)));
        const Updater checker = updater(service);
        const auto offered = checker.check();
        ASSERT_TRUE(offered && offered->has_value()) << version;
        const auto downloaded = checker.download(**offered);
        ASSERT_TRUE(downloaded) << version << ": " << downloaded.error();
        EXPECT_EQ(*downloaded, read_text(package));
    }
}

TEST_F(UpdaterAgainstService, OffersOnlyNewerVersions) {
    const fs::path signature = sign_file(keys, package, "t");
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {std::nullopt, false},  // the endpoint answers 204
        {"0.1.44", false},     {"0.1.45", false}, {"0.1.45+rebuild", false},
        {"0.1.46-rc.1", true}, {"0.1.46", true},  {"1.0.0", true},
    };
    for (const auto& [version, offered] : cases) {
        MockService service(version ? offering(*version, package, signature)
                                    : MockServiceOptions{});
        const auto checked = updater(service).check();
        ASSERT_TRUE(checked) << version.value_or("204") << ": " << checked.error();
        EXPECT_EQ(checked->has_value(), offered) << version.value_or("204");
    }
}

TEST_F(UpdaterAgainstService, EveryMalformedAnswerIsAnError) {
    const std::pair<std::string, std::string> manifests[] = {
        {"<html>maintenance</html>", "Ungueltiges Update-Manifest: kein JSON"},
        {R"({"version": "0.2.0", "platforms": {"plan9-x86_64": {}}})",
         fmt::format("Ungueltiges Update-Manifest: kein Paket fuer {}-{}", os_name(),
                     update_arch())},
    };
    for (const auto& [manifest, error] : manifests) {
        write_text(dir / "manifest.json", manifest);
        MockService service({.update_manifest = dir / "manifest.json"});
        const auto checked = updater(service).check();
        ASSERT_FALSE(checked) << manifest;
        EXPECT_EQ(checked.error(), error);
    }
    MockService service;
    const std::string path = "/api/desktop/nothing/{{target}}";
    const auto not_found = updater(service, path).check();
    ASSERT_FALSE(not_found);
    EXPECT_EQ(not_found.error(), fmt::format("{}/api/desktop/nothing/{} antwortet mit HTTP 404",
                                             service.url(), os_name()));
}

TEST_F(UpdaterAgainstService, AnUnreachableEndpointIsAnError) {
    std::string endpoint;
    {
        MockService gone;
        endpoint = gone.url() + std::string(ENDPOINT_PATH);
    }
    const auto built = Updater::build(endpoint, keys.setting(), PRODUCT, CURRENT);
    ASSERT_TRUE(built) << built.error();
    const auto checked = built->check();
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(),
              fmt::format("{}/api/desktop/update/{}/{}/0.1.45: keine Verbindung zum Server",
                          endpoint.substr(0, endpoint.find("/api")), os_name(), update_arch()));
}

TEST(UpdaterBuild, SaysWhyTheSettingsAreUnusable) {
    TempDir dir;
    const std::string key = testing::make_signing_keys(dir / "keys").setting();
    const std::string endpoint = "https://korvane.com/api/desktop/update/{{target}}";
    struct Case {
        std::string endpoint;
        std::string key;
        std::string version;
        std::string why;
    };
    const Case cases[] = {
        {"http://korvane.com/update", key, "0.1.45",
         "http://korvane.com/update: nur https ist erlaubt"},
        {"ftp://127.0.0.1/update", key, "0.1.45", "ftp://127.0.0.1/update: nur https ist erlaubt"},
        {"korvane.com/update", key, "0.1.45", "korvane.com/update ist keine gueltige Adresse"},
        // The key line alone, as `minisign -P` takes it, is not the setting's form.
        {endpoint, "RWSOyKRzKFt1f1+Ss+1DoCVxG2pRIi+Jd2Ui3Qt8E8vCkdlF0pULxblV", "0.1.45",
         "Kein minisign-Schluessel: erwartet eine Kommentarzeile und eine Schluesselzeile"},
        {endpoint, key, "0.1", "\"0.1\" ist keine semantische Version"},
    };
    for (const Case& c : cases) {
        const auto built = Updater::build(c.endpoint, c.key, PRODUCT, c.version);
        ASSERT_FALSE(built) << c.endpoint;
        EXPECT_EQ(built.error(), "Updater-Einstellungen unbrauchbar: " + c.why) << c.endpoint;
    }
    for (const std::string& allowed :
         {endpoint, std::string("http://127.0.0.1:1/u"), std::string("http://localhost/u")}) {
        EXPECT_TRUE(Updater::build(allowed, key, PRODUCT, "0.1.45")) << allowed;
    }
}

}  // namespace
}  // namespace korvane
