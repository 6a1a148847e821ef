// Installing a package over a copy of a program in a temporary folder: the files are replaced,
// the clean-up runs, the new executable really starts with the same arguments, and the seam's
// end is asked for exit code 0. Failures leave the copy as it was, also when the package was
// offered by the mock service under a version its signature does not name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/eventually.hpp"
#include "support/mock_service.hpp"
#include "support/temp_dir.hpp"
#include "support/update_release.hpp"
#include "updater/updater.hpp"

namespace korvane {
namespace {
namespace fs = std::filesystem;
using testing::make_package;
using testing::MockService;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

constexpr std::string_view OLD_PROGRAM = "#!/bin/sh\necho old\n";
// Writes where it runs from, whether the clean-up had run by then, and its arguments.
constexpr std::string_view NEW_PROGRAM =
    "#!/bin/sh\n"
    "here=$(dirname \"$0\")\n"
    "{ [ -e \"$here/cleaned-up\" ] && echo cleaned-up; printf '%s\\n' \"$@\"; } > "
    "\"$here/started.tmp\"\n"
    "mv \"$here/started.tmp\" \"$here/started\"\n";

void write_program(const fs::path& path, std::string_view text, fs::perms perms) {
    write_text(path, text);
    fs::permissions(path, perms);
}

// Every file below the folder with its permission bits and content, for telling that nothing
// changed.
std::vector<std::pair<std::string, std::string>> snapshot(const fs::path& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const auto mode = static_cast<unsigned>(entry.symlink_status().permissions());
        files.emplace_back(fs::relative(entry.path(), folder).string(),
                           std::to_string(mode) + " " +
                               (entry.is_regular_file() ? read_text(entry.path()) : "<folder>"));
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::optional<std::string> wait_for_file(const fs::path& path) {
    if (!testing::eventually([&] { return fs::exists(path); }, std::chrono::seconds(10))) {
        return std::nullopt;
    }
    return read_text(path);
}

class Install : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path installed = dir / "installed";
    fs::path release = dir / "release";
    testing::SigningKeys keys = testing::make_signing_keys(dir / "keys");
    Updater updater =
        *Updater::build("https://korvane.com/update", keys.setting(), "korvane", "0.1.45");
    std::vector<int> ended;
    InstallSeam seam{.executable = installed / "korvane-desktop",
                     .arguments = {"--minimized", "zwei Worte", ""},
                     .end_process = [this](int code) { ended.push_back(code); }};

    void SetUp() override {
        write_program(installed / "korvane-desktop", OLD_PROGRAM, fs::perms::owner_all);
        write_text(installed / "resources/connector/manifest.json", "old manifest\n");
        write_text(installed / "resources/kept.txt", "not in the package\n");
        write_program(release / "korvane-desktop", NEW_PROGRAM, fs::perms::owner_all);
        write_text(release / "resources/connector/manifest.json", "new manifest\n");
        write_text(release / "resources/connector/lib/connector.mjs", "new file\n");
    }

    std::string package(const std::vector<std::string>& names = {"korvane-desktop", "resources"}) {
        return read_text(make_package(release, names, dir / "package.tar"));
    }

    Result<void> install(std::string_view bytes) {
        return updater.install(
            bytes, [&] { write_text(installed / "cleaned-up", ""); }, seam);
    }
};

TEST_F(Install, ReplacesTheFilesThenStartsTheNewProgramWithTheSameArguments) {
    const auto installed_result = install(package());
    ASSERT_TRUE(installed_result) << installed_result.error();
    EXPECT_EQ(ended, std::vector<int>{0});

    const auto started = wait_for_file(installed / "started");
    ASSERT_TRUE(started) << "the new program did not start";
    EXPECT_EQ(*started, "cleaned-up\n--minimized\nzwei Worte\n\n");
    EXPECT_EQ(read_text(installed / "korvane-desktop"), NEW_PROGRAM);
    EXPECT_EQ(read_text(installed / "resources/connector/manifest.json"), "new manifest\n");
    EXPECT_EQ(read_text(installed / "resources/connector/lib/connector.mjs"), "new file\n");
    EXPECT_EQ(read_text(installed / "resources/kept.txt"), "not in the package\n");
    for (const auto& entry : fs::recursive_directory_iterator(installed)) {
        EXPECT_FALSE(entry.path().string().ends_with(".update-old")) << entry.path();
        EXPECT_FALSE(entry.path().string().ends_with(".update-new")) << entry.path();
    }
}

TEST_F(Install, AFailureLeavesTheOldProgramWhole) {
    const std::string without_program = package({"resources"});
    // A file in the package where the installation has a folder: staging fails after the
    // program itself was staged.
    write_text(installed / "resources/legacy/data", "old data\n");
    write_text(release / "resources/legacy", "");
    const std::string over_a_folder = package();
    fs::remove(release / "resources/legacy");
    // A new executable that cannot be started: found out only after the files were swapped.
    fs::permissions(release / "korvane-desktop", fs::perms::owner_read | fs::perms::owner_write);
    const std::string not_startable = package();

    const auto before = snapshot(installed);
    struct Case {
        std::string name;
        std::string package;
        std::string error;
        bool cleaned_up;
    };
    const Case cases[] = {
        {"not a package", "korvane",
         "Ungueltiges Update-Paket: das Archiv endet mitten in einem Eintrag", false},
        {"no program in it", without_program, "Ungueltiges Update-Paket: korvane-desktop fehlt",
         false},
        {"a folder in the way", over_a_folder,
         (installed / "resources/legacy").string() + " ist keine gewoehnliche Datei", false},
        {"a program that does not start", not_startable,
         (installed / "korvane-desktop").string() +
             " startet nicht: Permission denied (os error 13)",
         true},
    };
    for (const Case& c : cases) {
        const auto result = install(c.package);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.error) << c.name;
        EXPECT_TRUE(ended.empty()) << c.name;
        EXPECT_EQ(fs::exists(installed / "cleaned-up"), c.cleaned_up) << c.name;
        fs::remove(installed / "cleaned-up");
        EXPECT_EQ(snapshot(installed), before) << c.name;
    }
}

TEST_F(Install, EntriesWithTheInstallersWorkingNamesAreRefusedBeforeAnyWrite) {
    // The new program does not start, so the install has to roll back: a package that could
    // overwrite the kept old files would leave nothing that starts.
    fs::permissions(release / "korvane-desktop", fs::perms::owner_read | fs::perms::owner_write);
    const auto before = snapshot(installed);
    for (const std::string name :
         {"korvane-desktop.update-old", "korvane-desktop.update-new",
          "resources/connector/manifest.json.update-old", "resources/kept.txt.update-new",
          "resources/x.update-new/data", ".update-old"}) {
        const fs::path stage = dir / "stage";
        fs::remove_all(stage);
        fs::copy(release, stage, fs::copy_options::recursive);
        write_text(stage / name, "from the package\n");
        std::vector<std::string> names{"korvane-desktop", "resources"};
        if (!name.starts_with("resources/")) {
            names.push_back(name);
        }
        const auto result = install(read_text(make_package(stage, names, dir / "package.tar")));
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(result.error(), "Ungueltiges Update-Paket: \"" + name +
                                      "\" traegt einen Arbeitsnamen des Installers")
            << name;
        EXPECT_TRUE(ended.empty()) << name;
        EXPECT_FALSE(fs::exists(installed / "cleaned-up")) << name;
        EXPECT_EQ(snapshot(installed), before) << name;
    }
    // The same package without such an entry is installed, fails to start and is rolled back.
    const auto rolled_back = install(package());
    ASSERT_FALSE(rolled_back);
    EXPECT_EQ(rolled_back.error(), (installed / "korvane-desktop").string() +
                                       " startet nicht: Permission denied (os error 13)");
    fs::remove(installed / "cleaned-up");
    EXPECT_EQ(snapshot(installed), before);
}

// The chain the update round runs: check, signed download, install.
class InstallOffered : public Install {
  protected:
    Result<void> update_from(const MockService& service) {
        const auto built = Updater::build(
            service.url() + "/api/desktop/update/{{target}}/{{arch}}/{{current_version}}",
            keys.setting(), "korvane", "0.1.45");
        if (!built) {
            return std::unexpected(built.error());
        }
        const auto offered = built->check();
        if (!offered || !*offered) {
            return fail(offered ? "nichts angeboten" : offered.error());
        }
        const auto bytes = built->download(**offered);
        if (!bytes) {
            return std::unexpected(bytes.error());
        }
        return built->install(
            *bytes, [&] { write_text(installed / "cleaned-up", ""); }, seam);
    }

    MockService offering(const std::string& version, const std::string& signed_as) {
        const fs::path tar = make_package(release, {"korvane-desktop", "resources"},
                                          dir / ("korvane-" + version + ".tar"));
        return MockService({.update_version = version,
                            .update_package = tar,
                            .update_signature = testing::sign_file(keys, tar, signed_as)});
    }
};

TEST_F(InstallOffered, AnOlderSignedReleaseOfferedAsNewerLeavesTheInstallationAsItWas) {
    const auto before = snapshot(installed);
    const auto refused = update_from(offering("0.2.0", "korvane 0.1.40"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "Signatur gilt fuer \"korvane 0.1.40\", nicht fuer \"korvane 0.2.0\"");
    EXPECT_TRUE(ended.empty());
    EXPECT_EQ(snapshot(installed), before);

    const auto installed_result = update_from(offering("0.2.0", "korvane 0.2.0"));
    ASSERT_TRUE(installed_result) << installed_result.error();
    EXPECT_EQ(ended, std::vector<int>{0});
    ASSERT_TRUE(wait_for_file(installed / "started")) << "the new program did not start";
    EXPECT_EQ(read_text(installed / "korvane-desktop"), NEW_PROGRAM);
}

}  // namespace
}  // namespace korvane
