// The own distribution from a downloaded root file system, and Node.js from a release site:
// real curl against the mock service, the WSL emulator for the import and the scripts.
#include "connector/provisioning.hpp"

#include <gtest/gtest.h>

#include "config/build_settings.hpp"
#include "config_store/connector_log.hpp"
#include "config_store/home.hpp"
#include "connector/installation.hpp"
#include "connector/sha256_file.hpp"
#include "supervisor_fixture.hpp"
#include "support/mock_service.hpp"

namespace korvane::testing {
namespace {

// Fixture helpers for the own distribution: a served root file system, the configured web address
// and a view of the download cache.
class ProvisioningTest : public SupervisorTest {
  public:
    // Packs a tree holding only home/korvane into served/rootfs.tar.gz, the archive the mock
    // service hands out; tests take its digest from the packed file.
    std::filesystem::path make_rootfs() {
        const auto tree = dir / "tree";
        std::filesystem::create_directories(tree / "home" / "korvane");
        auto archive = dir / "served" / "rootfs.tar.gz";
        std::filesystem::create_directories(archive.parent_path());
        run_or_fail({"/bin/tar", "-czf", archive.string(), "-C", tree.string(), "."});
        return archive;
    }

    // Saves a default configuration with just web_url set, the base from which the download
    // address is built.
    void web_url(const std::string& url) {
        ConnectorConfig config;
        config.web_url = url;
        ASSERT_TRUE(save_config(config));
    }

    // Names in the home cache folder; a missing folder gives an empty list, since the error code
    // is taken instead of an exception.
    std::vector<std::string> cache_files() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(home() / "cache", ec)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
};

TEST_F(ProvisioningTest, DownloadsChecksCachesAndImports) {
    const auto archive = make_rootfs();
    const auto digest = *sha256_file(archive);
    MockService service({.rootfs = archive});
    // Two trailing slashes on the base: the logged address has a single slash before api, so they
    // are dropped.
    web_url(service.url() + "//");

    ASSERT_EQ(provision_own_distribution(supervisor.resources, digest), Result<void>());
    EXPECT_EQ(wsl.listed(), std::vector<std::string>{"korvane"});
    // The cache name keeps the first 16 hex digits of the digest, e.g. a digest starting
    // 0123456789abcdef is cached as rootfs-0123456789abcdef.tar.gz.
    const std::string cached = "rootfs-" + digest.substr(0, 16) + ".tar.gz";
    EXPECT_EQ(cache_files(), std::vector<std::string>{cached});
    const auto log = read_text(connector_log_path());
    EXPECT_NE(
        log.find("[rootfs] fehlt lokal, lade " + service.url() + "/api/desktop/rootfs/0.1.45\n"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("[rootfs] geprueft und abgelegt: " + (home() / "cache" / cached).string()),
              std::string::npos);

    // Removed by the user: the next import takes the cached copy, without the network.
    run_or_fail({wsl.wsl_exe().string(), "--unregister", "korvane"});
    // Comparing the request count before and after shows the second import never reached the
    // service.
    const auto requests_before = service.requests().size();
    ASSERT_EQ(provision_own_distribution(supervisor.resources, digest), Result<void>());
    EXPECT_EQ(service.requests().size(), requests_before);
    EXPECT_EQ(wsl.listed(), std::vector<std::string>{"korvane"});
}

TEST_F(ProvisioningTest, ADownloadWithAnotherDigestIsDiscarded) {
    const auto archive = make_rootfs();
    MockService service({.rootfs = archive});
    web_url(service.url());
    // The lowercase form of the digest passed below; the stale file is named after it.
    const std::string expected(64, 'a');
    // A stale cache file with the wrong content goes too.
    write_text(home() / "cache" / ("rootfs-" + expected.substr(0, 16) + ".tar.gz"), "stale");

    // Leading spaces, a newline and uppercase digits: the error quotes the expected value trimmed
    // and lowercased, so the digest is normalised before it is compared with the download's.
    EXPECT_EQ(provision_own_distribution(supervisor.resources, "  " + std::string(64, 'A') + "\n"),
              fail("Rootfs verworfen: sha256 " + *sha256_file(archive) + ", erwartet " + expected));
    // Neither the mismatched download nor the stale file stays in the cache, and nothing was
    // imported.
    EXPECT_EQ(cache_files(), std::vector<std::string>{});
    EXPECT_EQ(wsl.listed(), std::vector<std::string>{});
}

TEST_F(ProvisioningTest, Failures) {
    // An unusable digest fails at once, with the value quoted in the error.
    EXPECT_EQ(provision_own_distribution(supervisor.resources, "xyz"),
              fail("Rootfs-Pruefwert im Build ist unbrauchbar: xyz"));

    // A service without an archive makes curl fail; only the prefix is checked, since the rest is
    // curl's own message.
    MockService no_archive;
    web_url(no_archive.url());
    const auto download = provision_own_distribution(supervisor.resources, std::string(64, 'b'));
    ASSERT_FALSE(download);
    EXPECT_TRUE(download.error().starts_with("Rootfs-Download fehlgeschlagen: curl: (22)"))
        << download.error();

    // Without curl.exe under the emulated system root, the error names the exact path that was
    // looked for.
    std::filesystem::remove(wsl.system_root() / "System32" / "curl.exe");
    EXPECT_EQ(provision_own_distribution(supervisor.resources, std::string(64, 'b')),
              fail("curl.exe nicht gefunden (" +
                   (wsl.system_root() / "System32" / "curl.exe").string() + ")"));

    // A shipped archive is imported without any digest test; an import failure keeps its reason.
    ship_rootfs();
    // The emulator's import fails with this text, which must reach the error unchanged behind the
    // wsl --import prefix.
    wsl.fail_import("Die Virtualisierung ist nicht aktiviert.");
    EXPECT_EQ(provision_own_distribution(supervisor.resources, "xyz"),
              fail("wsl --import: Die Virtualisierung ist nicht aktiviert."));
    wsl.clear_faults();
    // With the fault cleared the same call succeeds, so the failure came from the import alone.
    EXPECT_EQ(provision_own_distribution(supervisor.resources, "xyz"), Result<void>());
}

// Node.js installation in a paired distribution: Ubuntu with user anna, and a bundle manifest
// asking for Node 20.20.2 at commit c1.
class NodeInstallTest : public SupervisorTest {
  public:
    void SetUp() override {
        SupervisorTest::SetUp();
        wsl.add_distro("Ubuntu", "anna");
        write_text(bundle() / "manifest.json",
                   R"({"name": "korvane-connector", "commit": "c1", "node": "20.20.2"})");
    }
    const WslTarget target{"Ubuntu", std::nullopt, false};
};

TEST_F(NodeInstallTest, InstallsTheCheckedReleaseOnceAndCopiesTheBundleOnce) {
    make_node_release(dir / "dist", "20.20.2");
    MockService site({.node_dist = dir / "dist"});
    // Points the distribution's downloads from NODE_RELEASE_BASE at the mock site, whose request
    // log the test then reads.
    write_curl_redirect(wsl.bin_dir("Ubuntu"), NODE_RELEASE_BASE, site.url());

    ASSERT_EQ(ensure_node(supervisor.resources, target), Result<void>());
    const auto node = wsl.home_of("Ubuntu", "anna") / ".korvane" / "node";
    // Installed into .korvane/node in the user's home, with the version recorded in .version and
    // the downloaded archive removed afterwards.
    EXPECT_EQ(read_text(node / ".version"), "20.20.2\n");
    EXPECT_TRUE(std::filesystem::exists(node / "bin" / "node"));
    EXPECT_FALSE(std::filesystem::exists(node / "node-v20.20.2-linux-x64.tar.gz"));
    const auto requests = site.requests().size();
    ASSERT_EQ(ensure_node(supervisor.resources, target), Result<void>());
    EXPECT_EQ(site.requests().size(), requests) << "an installed version is not fetched again";

    // The bundle is copied to .korvane/connector; the marker written below tells a second copy
    // apart from none.
    ASSERT_EQ(refresh_connector_code(supervisor.resources, target), Result<void>());
    const auto copy = wsl.home_of("Ubuntu", "anna") / ".korvane" / "connector";
    EXPECT_TRUE(std::filesystem::exists(copy / "lib" / "connector.mjs"));
    write_text(copy / "marker", "");
    ASSERT_EQ(refresh_connector_code(supervisor.resources, target), Result<void>());
    EXPECT_TRUE(std::filesystem::exists(copy / "marker")) << "same commit: no second copy";
}

TEST_F(NodeInstallTest, AnArchiveThatDoesNotMatchItsListedDigestIsNotInstalled) {
    // The release lists a digest that does not match its archive; the error ends in the digests,
    // so only its start is compared, and no node folder may remain.
    make_node_release(dir / "dist", "20.20.2", /*bad_sum=*/true);
    MockService site({.node_dist = dir / "dist"});
    write_curl_redirect(wsl.bin_dir("Ubuntu"), NODE_RELEASE_BASE, site.url());

    const auto result = ensure_node(supervisor.resources, target);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with(
        "Node 20.20.2 in der Distro einrichten: sha256 von node-v20.20.2-linux-x64.tar.gz ist "))
        << result.error();
    EXPECT_FALSE(std::filesystem::exists(wsl.home_of("Ubuntu", "anna") / ".korvane" / "node"));
}

TEST_F(NodeInstallTest, UnusableVersionsAndAMissingReleaseFail) {
    // A leading v makes the version unusable; the error quotes the manifest's value.
    write_text(bundle() / "manifest.json", R"({"commit": "c1", "node": "v20.1.1"})");
    EXPECT_EQ(ensure_node(supervisor.resources, target),
              fail("Manifest nennt keine brauchbare Node-Fassung: v20.1.1"));

    // A well-formed version the empty release site does not have: curl's failure is reported under
    // that version.
    write_text(bundle() / "manifest.json", R"({"commit": "c1", "node": "20.1.1"})");
    MockService site({.node_dist = dir / "empty"});
    write_curl_redirect(wsl.bin_dir("Ubuntu"), NODE_RELEASE_BASE, site.url());
    const auto result = ensure_node(supervisor.resources, target);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Node 20.1.1 in der Distro einrichten: curl: (22)"))
        << result.error();

    // Without manifest.json the error is the file's own open failure with the system text.
    std::filesystem::remove(bundle() / "manifest.json");
    EXPECT_EQ(ensure_node(supervisor.resources, target),
              fail("manifest.json: No such file or directory (os error 2)"));
}

}  // namespace
}  // namespace korvane::testing
