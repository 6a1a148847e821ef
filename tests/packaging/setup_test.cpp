// The setup program (packaging/korvane-setup.nsi) under Wine, in the build's prefix, with a
// stand-in of the program (program_standin.cpp) in two versions: the silent setup installs the
// program's folder, the Start-menu entry and the uninstaller's key; a second setup waits for
// the running program, then swaps the folder and starts the new version when asked, or gives
// up and leaves the old one whole; the uninstaller removes what the setup and the program
// wrote and keeps the user's home folder. And the whole road of an update: the updater
// downloads the signed setup and starts it, the running program ends, and the new version
// comes back.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "installation.hpp"
#include "platform/clock.hpp"
#include "platform/executable.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "support/eventually.hpp"
#include "support/mock_service.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/update_release.hpp"
#include "updater/updater.hpp"

namespace korvane {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::files_below;
using testing::key_exists;
using testing::known_folder;
using testing::read_text;
using testing::registry_number;
using testing::registry_text;
using testing::RUN_KEY;
using testing::run_to_end;
using testing::same_content;
using testing::SCHEME_KEY;
using testing::TempDir;
using testing::UNINSTALL_KEY;
using testing::write_text;

class Setup : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path bin = current_executable()->parent_path();
    fs::path install = known_folder(FOLDERID_LocalAppData) / "Programs" / "korvane";
    // Where a test installs with /D=.
    fs::path elsewhere = fs::path(L"C:\\korvane-elsewhere");
    fs::path shortcut = known_folder(FOLDERID_Programs) / "korvane.lnk";
    fs::path record = dir / "started";
    testing::ScopedEnv env;

    void SetUp() override {
        clear_installation();
        env.set("KORVANE_PROGRAM_STANDIN_RECORD", path_text(record));
    }
    void TearDown() override {
        quit_programs();
        // The programs end within a tenth of a second; their files can then be removed.
        (void)testing::eventually([&] { return clear_installation(); }, 5s, 100ms);
    }

    // What an earlier run may have left: the program's folder, its entries and keys.
    bool clear_installation() {
        return testing::remove_installation({install, fs::path(install) += ".new",
                                             fs::path(install) += ".old", elsewhere, shortcut});
    }

    void quit_programs() { write_text(fs::path(record) += ".quit", ""); }

    Child start(const fs::path& program, std::vector<std::string> args) {
        auto child = spawn(Command{.program = program, .args = std::move(args)});
        EXPECT_TRUE(child) << program << ": " << (child ? "" : child.error().text());
        return std::move(child).value();
    }

    std::vector<std::string> started_versions() {
        std::vector<std::string> versions;
        if (!fs::exists(record)) {
            return versions;
        }
        const std::string text = read_text(record);
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            versions.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return versions;
    }

    // Until the running program has written its start down.
    bool started(const std::vector<std::string>& versions) {
        return testing::eventually([&] { return started_versions() == versions; }, 20s, 50ms);
    }
};

TEST_F(Setup, TheSilentSetupInstallsTheProgramItsStartMenuEntryAndItsUninstaller) {
    ASSERT_EQ(run_to_end(bin / OLD_SETUP, {"/S"}), 0U);

    EXPECT_TRUE(same_content(install / "korvane-desktop.exe", bin / OLD_PROGRAM))
        << "not " << OLD_PROGRAM;
    EXPECT_TRUE(same_content(install / "WebView2Loader.dll", path_of_text(LOADER)));
    EXPECT_EQ(files_below(install / "resources"), files_below(path_of_text(RESOURCES)));
    EXPECT_TRUE(fs::is_regular_file(install / "uninstall.exe"));
    EXPECT_FALSE(fs::exists(fs::path(install) += ".new"));
    EXPECT_FALSE(fs::exists(fs::path(install) += ".old"));
    EXPECT_TRUE(fs::is_regular_file(shortcut)) << shortcut;

    const std::wstring folder = install.wstring();
    struct Value {
        const wchar_t* name;
        std::wstring text;
    };
    const Value texts[] = {
        {L"DisplayName", L"korvane"},
        {L"DisplayVersion", L"0.1.45"},
        {L"Publisher", L"korvane"},
        {L"DisplayIcon", folder + L"\\korvane-desktop.exe"},
        {L"InstallLocation", folder},
        {L"UninstallString", L"\"" + folder + L"\\uninstall.exe\""},
        {L"QuietUninstallString", L"\"" + folder + L"\\uninstall.exe\" /S"},
    };
    for (const Value& value : texts) {
        EXPECT_EQ(registry_text(UNINSTALL_KEY, value.name), value.text) << path_text(value.name);
    }
    EXPECT_EQ(registry_number(UNINSTALL_KEY, L"NoModify"), 1U);
    EXPECT_EQ(registry_number(UNINSTALL_KEY, L"NoRepair"), 1U);
    // Without /RELAUNCH the setup starts nothing.
    EXPECT_TRUE(started_versions().empty());
}

TEST_F(Setup, AnUpdateWaitsForTheRunningProgramThenReplacesItAndStartsTheNewOne) {
    ASSERT_EQ(run_to_end(bin / OLD_SETUP, {"/S"}), 0U);
    Child program = start(install / "korvane-desktop.exe", {});
    ASSERT_TRUE(started({"0.1.45"}));

    Child update = start(bin / NEW_SETUP, {"/S", "/RELAUNCH"});
    // The new version is staged beside the old one, and the setup then waits.
    ASSERT_TRUE(testing::eventually(
        [&] { return fs::exists(fs::path(install) += ".new/uninstall.exe"); }, 20s, 50ms));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(update.try_wait().value(), std::nullopt) << "the setup did not wait";
    EXPECT_TRUE(same_content(install / "korvane-desktop.exe", bin / OLD_PROGRAM))
        << "not " << OLD_PROGRAM;

    quit_programs();
    ASSERT_TRUE(program.wait());
    const auto status = update.wait_until(clock().now() + 30s);
    ASSERT_TRUE(status && *status) << "the setup did not end";
    EXPECT_EQ(**status, ExitStatus::exited(0));
    EXPECT_TRUE(same_content(install / "korvane-desktop.exe", bin / NEW_PROGRAM))
        << "not " << NEW_PROGRAM;
    EXPECT_EQ(registry_text(UNINSTALL_KEY, L"DisplayVersion"), L"0.1.46");
    EXPECT_FALSE(fs::exists(fs::path(install) += ".new"));
    EXPECT_FALSE(fs::exists(fs::path(install) += ".old"));

    // The new version was started from the installed folder.
    EXPECT_TRUE(started({"0.1.45", "0.1.46"})) << read_text(record);
}

TEST_F(Setup, AnUpdateGivesUpWhenTheProgramDoesNotEndAndLeavesItWhole) {
    ASSERT_EQ(run_to_end(bin / OLD_SETUP, {"/S"}), 0U);
    Child program = start(install / "korvane-desktop.exe", {});
    ASSERT_TRUE(started({"0.1.45"}));

    // These setups wait eight seconds.
    EXPECT_EQ(run_to_end(bin / NEW_SETUP, {"/S", "/RELAUNCH"}), 2U);
    EXPECT_TRUE(same_content(install / "korvane-desktop.exe", bin / OLD_PROGRAM))
        << "not " << OLD_PROGRAM;
    EXPECT_EQ(registry_text(UNINSTALL_KEY, L"DisplayVersion"), L"0.1.45");
    EXPECT_FALSE(fs::exists(fs::path(install) += ".new"));
    EXPECT_EQ(started_versions(), std::vector<std::string>{"0.1.45"});
    quit_programs();
    EXPECT_TRUE(program.wait());
}

TEST_F(Setup, AnUpdateRoundStartsTheSignedSetupWhichReplacesTheProgramOnceItHasEnded) {
    ASSERT_EQ(run_to_end(bin / OLD_SETUP, {"/S"}), 0U);
    Child program = start(install / "korvane-desktop.exe", {});
    ASSERT_TRUE(started({"0.1.45"}));

    const auto keys = testing::make_signing_keys(dir / "keys");
    const fs::path setup = dir / "korvane-setup-0.1.46.exe";
    fs::copy_file(bin / NEW_SETUP, setup);
    const testing::MockService service(
        {.update_version = "0.1.46",
         .update_package = setup,
         .update_signature = testing::sign_file(keys, setup, "korvane 0.1.46")});
    auto updater = Updater::build(
        service.url() + "/api/desktop/update/{{target}}/{{arch}}/{{current_version}}",
        keys.setting(), "korvane", "0.1.45");
    ASSERT_TRUE(updater) << updater.error();
    const auto offered = updater->check();
    ASSERT_TRUE(offered && *offered) << (offered ? "nothing offered" : offered.error());
    const auto bytes = updater->download(**offered);
    ASSERT_TRUE(bytes) << bytes.error();
    std::vector<int> ended;
    // The running program is the one that ends: the stand-in, told to quit.
    const InstallSeam seam{.executable = install / "korvane-desktop.exe",
                           .arguments = {},
                           .end_process = [&](int code) {
                               ended.push_back(code);
                               quit_programs();
                           }};
    const auto installed = updater->install(
        *bytes, [] {}, seam);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(ended, std::vector<int>{0});
    ASSERT_TRUE(program.wait());

    EXPECT_TRUE(started({"0.1.45", "0.1.46"})) << "the new version did not start";
    EXPECT_TRUE(same_content(install / "korvane-desktop.exe", bin / NEW_PROGRAM));
    EXPECT_EQ(registry_text(UNINSTALL_KEY, L"DisplayVersion"), L"0.1.46");
    // The saved setup's folder is left to the setup, which runs from it; the test clears it.
    const std::string saved_prefix = fmt::format("korvane-setup-{}-", GetCurrentProcessId());
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path())) {
        if (entry.path().filename().string().starts_with(saved_prefix)) {
            EXPECT_TRUE(testing::eventually(
                [&] {
                    std::error_code error;
                    fs::remove_all(entry.path(), error);
                    return !error;
                },
                10s, 100ms));
        }
    }
}

TEST_F(Setup, AnUpdateGoesWhereTheLastInstallWent) {
    ASSERT_EQ(run_to_end(bin / OLD_SETUP, {"/S", "/D=" + path_text(elsewhere)}), 0U);
    ASSERT_EQ(registry_text(UNINSTALL_KEY, L"InstallLocation"), elsewhere.wstring());
    ASSERT_EQ(run_to_end(bin / NEW_SETUP, {"/S"}), 0U);
    EXPECT_TRUE(same_content(elsewhere / "korvane-desktop.exe", bin / NEW_PROGRAM));
    EXPECT_FALSE(fs::exists(install));
}

TEST_F(Setup, ASetupLeavesAFolderOfTheSameNameThatHoldsNoProgramAlone) {
    // The update swaps whole folders: one of someone else's must not be moved aside.
    write_text(install / "notes.txt", "not korvane's");
    EXPECT_EQ(run_to_end(bin / OLD_SETUP, {"/S"}), 2U);
    EXPECT_EQ(files_below(install),
              (std::vector<std::pair<std::string, std::string>>{{"notes.txt", "not korvane's"}}));
    EXPECT_FALSE(key_exists(UNINSTALL_KEY));
}

TEST_F(Setup, TheUninstallerRemovesWhatTheSetupAndTheProgramWroteAndKeepsTheHomeFolder) {
    ASSERT_EQ(run_to_end(bin / OLD_SETUP, {"/S"}), 0U);
    // What the program writes at its start and while it runs.
    ASSERT_EQ(run_to_end(install / "korvane-desktop.exe", {"--register"}), 0U);
    ASSERT_TRUE(key_exists(SCHEME_KEY));
    ASSERT_TRUE(registry_text(RUN_KEY, L"korvane"));
    const fs::path window_state =
        known_folder(FOLDERID_RoamingAppData) / "com.korvane.desktop" / ".window-state.json";
    write_text(window_state, "{}");
    const fs::path home = known_folder(FOLDERID_Profile) / ".korvane";
    const bool had_home = fs::exists(home);
    const fs::path config = home / "config.json";
    const bool had_config = fs::exists(config);
    if (!had_config) {
        write_text(config, "{\"device_name\": \"test\"}");
    }
    const std::string config_text = read_text(config);

    const auto quiet = registry_text(UNINSTALL_KEY, L"QuietUninstallString");
    ASSERT_EQ(quiet, L"\"" + (install / "uninstall.exe").wstring() + L"\" /S");
    // The uninstaller runs a copy of itself from the temporary folder, so that it can delete
    // its own file, and its first process ends at once. Its key is the last thing it removes.
    ASSERT_EQ(run_to_end(install / "uninstall.exe", {"/S"}), 0U);
    ASSERT_TRUE(testing::eventually(
        [&] { return !key_exists(UNINSTALL_KEY) && !fs::exists(install); }, 30s, 100ms))
        << "the uninstaller left the program's folder or its key";
    EXPECT_FALSE(fs::exists(shortcut));
    EXPECT_FALSE(key_exists(SCHEME_KEY));
    EXPECT_EQ(registry_text(RUN_KEY, L"korvane"), std::nullopt);
    EXPECT_FALSE(fs::exists(window_state.parent_path()));
    EXPECT_EQ(read_text(config), config_text);

    if (!had_config) {
        std::error_code ignored;
        fs::remove(config, ignored);
        if (!had_home) {
            fs::remove(home, ignored);
        }
    }
}

}  // namespace
}  // namespace korvane
