// On Windows the setup program installs an update; this program does not replace its own
// files there. The signed download works as on Linux; the install step then says so and
// changes nothing, whatever form the package has.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/mock_service.hpp"
#include "support/temp_dir.hpp"
#include "support/update_release.hpp"
#include "updater/updater.hpp"

namespace korvane {
namespace {
namespace fs = std::filesystem;
using testing::MockService;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

constexpr std::string_view SETUP_PROGRAM_INSTALLS =
    "Unter Windows spielt das Setup-Programm Updates ein; dieses Programm ersetzt seine Dateien "
    "nicht selbst";

TEST(InstallOnWindows, TheDownloadHoldsAndTheInstallSaysTheSetupProgramInstalls) {
    const TempDir dir;
    const auto keys = testing::make_signing_keys(dir / "keys");
    const fs::path installed = dir / "installed";
    write_text(installed / "korvane-desktop.exe", "old program");
    write_text(dir / "release/korvane-desktop.exe", "new program");
    const fs::path setup = dir / "korvane-0.2.0-setup.exe";
    write_text(setup, "a setup program's bytes");
    // The Linux form of a package, which holds the program's files.
    const fs::path archive =
        testing::make_package(dir / "release", {"korvane-desktop.exe"}, dir / "korvane-0.2.0.tar");

    for (const fs::path& package : {setup, archive}) {
        const MockService service(
            {.update_version = "0.2.0",
             .update_package = package,
             .update_signature = testing::sign_file(keys, package, "korvane 0.2.0")});
        const auto updater = Updater::build(
            service.url() + "/api/desktop/update/{{target}}/{{arch}}/{{current_version}}",
            keys.setting(), "korvane", "0.1.45");
        ASSERT_TRUE(updater) << updater.error();
        const auto offered = updater->check();
        ASSERT_TRUE(offered && *offered) << (offered ? "nothing offered" : offered.error());
        const auto bytes = updater->download(**offered);
        ASSERT_TRUE(bytes) << bytes.error();
        EXPECT_EQ(*bytes, read_text(package));

        bool cleaned_up = false;
        std::vector<int> ended;
        const InstallSeam seam{.executable = installed / "korvane-desktop.exe",
                               .arguments = {"--minimized"},
                               .end_process = [&](int code) { ended.push_back(code); }};
        const auto result = updater->install(
            *bytes, [&] { cleaned_up = true; }, seam);
        ASSERT_FALSE(result) << package;
        EXPECT_EQ(result.error(), SETUP_PROGRAM_INSTALLS);
        EXPECT_FALSE(cleaned_up);
        EXPECT_TRUE(ended.empty());
        EXPECT_EQ(read_text(installed / "korvane-desktop.exe"), "old program");
        EXPECT_EQ(std::distance(fs::directory_iterator(installed), fs::directory_iterator()), 1);
    }
}

}  // namespace
}  // namespace korvane
