// The setup program of the build's own korvane-desktop.exe under Wine, on a display with a
// system tray: the silent setup installs the program, which starts from the installed folder
// into the tray; the uninstaller removes every file and key that the setup and the program
// wrote and leaves the user's home folder as it was. An update round of two releases of the
// program (release_program.cpp) against the mock service installs the next one, which comes
// back into the tray as the new version. The interactive setup and uninstaller say, in their
// message boxes, what the silent ones only log.
//
// No WebView2 runtime can be had here: after the install the test copies the stand-in runtime
// (tests/support/webview2-standin) over the installed WebView2Loader.dll, the SDK's loader,
// which finds no runtime under Wine. The program's wsl.exe is the test's stand-in; its home is
// the prefix's own %USERPROFILE%\.korvane, the folder the uninstaller keeps.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "installation.hpp"
#include "platform/clock.hpp"
#include "platform/executable.hpp"
#include "platform/file_handle.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "support/eventually.hpp"
#include "support/mock_service.hpp"
#include "support/program_windows.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/update_release.hpp"
#include "support/windows_text.hpp"
#include "support/wsl_standin.hpp"

namespace korvane {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::eventually;
using testing::files_below;
using testing::key_exists;
using testing::known_folder;
using testing::message_box_of;
using testing::processes_named;
using testing::read_text;
using testing::registry_text;
using testing::RUN_KEY;
using testing::run_to_end;
using testing::same_content;
using testing::SCHEME_KEY;
using testing::UNINSTALL_KEY;
using testing::utf16;
using testing::write_text;

using ::testing::HasSubstr;

// The entries of the tray menu, counted up from its end.
constexpr int QUIT = 1;
constexpr int START_AT_LOGIN = 2;

// Every file and folder below `folder` by its path relative to it, except those below `skip`.
std::vector<std::string> paths_below(const fs::path& folder, const std::vector<fs::path>& skip) {
    std::vector<std::string> paths;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (std::find(skip.begin(), skip.end(), it->path()) != skip.end()) {
            it.disable_recursion_pending();
            continue;
        }
        paths.push_back(fs::relative(it->path(), folder).generic_string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Answers a message box with OK.
void answer_ok(HWND box) {
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

// Waits until the setup's or uninstaller's page offers its button 1 (the next step, or Close
// once it is done) with the text `label`, and presses it. The labels are German, as its pages.
void press_when_offered(std::uint32_t process, std::wstring_view label) {
    HWND page = nullptr;
    std::wstring offered;
    const bool found = eventually(
        [&] {
            for (HWND dialog : testing::windows_of(process, L"#32770")) {
                HWND button = GetDlgItem(dialog, IDOK);
                if (button == nullptr || !IsWindowEnabled(button) ||
                    GetDlgItem(dialog, 0xFFFF) != nullptr) {
                    continue;  // none yet, not yet, or a message box
                }
                wchar_t text[64] = {};
                GetWindowTextW(button, text, static_cast<int>(std::size(text)));
                offered = text;
                if (offered == label) {
                    page = dialog;
                    return true;
                }
            }
            return false;
        },
        60s, 100ms);
    ASSERT_TRUE(found) << "its page offered \"" << testing::utf8(offered) << "\", not \""
                       << testing::utf8(std::wstring(label)) << "\"";
    answer_ok(page);
}

class InstalledProgram : public ::testing::Test {
  protected:
    fs::path bin = current_executable()->parent_path();
    fs::path install = known_folder(FOLDERID_LocalAppData) / "Programs" / "korvane";
    fs::path program = install / "korvane-desktop.exe";
    fs::path home = known_folder(FOLDERID_Profile) / ".korvane";
    testing::TempDir dir;
    testing::WslStandIn wsl{nlohmann::json::array()};
    std::optional<Child> running;

    void SetUp() override { ASSERT_TRUE(clear()) << "an earlier run's installation stays"; }
    void TearDown() override {
        if (running) {
            (void)running->terminate(1);
            (void)running->wait();
        }
        // A program that a setup started is no child of the test.
        for (const std::uint32_t id : processes_named(L"korvane-desktop.exe")) {
            if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, id)) {
                TerminateProcess(process, 1);
                CloseHandle(process);
            }
        }
        (void)eventually([&] { return clear(); }, 10s, 100ms);
    }

    // What an earlier run may have left: the installed folder, the home folder, the keys.
    bool clear() {
        return testing::remove_installation(
            {install, home, known_folder(FOLDERID_Programs) / "korvane.lnk",
             known_folder(FOLDERID_RoamingAppData) / "com.korvane.desktop"});
    }

    // The stand-in runtime in place of the installed SDK loader.
    void use_standin_runtime() {
        fs::copy_file(bin / "webview2_standin.dll", install / "WebView2Loader.dll",
                      fs::copy_options::overwrite_existing);
    }

    fs::path log() const { return dir / "stderr.txt"; }

    // Starts the installed program and waits for its tray icon.
    HWND start() {
        auto started = spawn(Command{.program = program,
                                     .args = {},
                                     .input = Stdio::null(),
                                     .output = Stdio::null(),
                                     .error = Stdio::file(*FileHandle::open_append(log()))});
        EXPECT_TRUE(started) << started.error().text();
        if (!started) {
            return nullptr;
        }
        running = std::move(*started);
        return testing::tray_icon_of(running->id());
    }

    // Quit from the tray menu; the program ends with 0.
    void quit(HWND tray) {
        testing::choose_from_tray_menu(tray, running->id(), QUIT);
        const auto status = running->wait_until(clock().now() + 30s * testing::wait_scale());
        ASSERT_TRUE(status && *status) << "Quit did not end the program";
        EXPECT_EQ(**status, ExitStatus::exited(0)) << read_text(log());
        running.reset();
    }
};

TEST_F(InstalledProgram, TheSilentSetupInstallsTheProgramWhichStartsFromItsFolderIntoTheTray) {
    ASSERT_EQ(run_to_end(path_of_text(KORVANE_SETUP), {"/S"}), 0U);
    EXPECT_TRUE(same_content(program, path_of_text(KORVANE_PROGRAM)))
        << "not the build's korvane-desktop.exe";
    EXPECT_TRUE(same_content(install / "WebView2Loader.dll", path_of_text(KORVANE_SDK_LOADER)));
    EXPECT_EQ(files_below(install / "resources"), files_below(path_of_text(KORVANE_RESOURCES)));
    EXPECT_EQ(registry_text(UNINSTALL_KEY, L"DisplayVersion"), utf16(KORVANE_VERSION));
    EXPECT_EQ(registry_text(UNINSTALL_KEY, L"DisplayIcon"), program.wstring());

    use_standin_runtime();
    HWND tray = start();
    ASSERT_NE(tray, nullptr) << read_text(log());
    // It runs from the installed folder: the links it registers name that executable.
    EXPECT_TRUE(eventually([&] {
        return registry_text(std::wstring(SCHEME_KEY) + L"\\shell\\open\\command", nullptr) ==
               L"\"" + program.wstring() + L"\" \"%1\"";
    })) << "the links name another executable";
    quit(tray);
}

TEST_F(InstalledProgram, TheUninstallerRemovesWhatTheSetupAndTheProgramWroteAndKeepsTheHome) {
    // The folders the setup and the program write to, as they are before the install. Left out:
    // the temporary folder, the setups' own scratch space, and the Microsoft folders, in which
    // Wine links some of the user's folders to this machine's home folder; the Start menu's
    // programs are checked on their own. The home folder is checked apart.
    const fs::path local = known_folder(FOLDERID_LocalAppData);
    const fs::path roaming = known_folder(FOLDERID_RoamingAppData);
    const std::vector<fs::path> skipped = {local / "Temp", local / "Microsoft",
                                           roaming / "Microsoft"};
    const std::vector<fs::path> folders = {local, roaming, known_folder(FOLDERID_Programs)};
    std::vector<std::vector<std::string>> before;
    before.reserve(folders.size());
    for (const fs::path& folder : folders) {
        before.push_back(paths_below(folder, skipped));
    }

    ASSERT_EQ(run_to_end(path_of_text(KORVANE_SETUP), {"/S"}), 0U);
    use_standin_runtime();
    HWND tray = start();
    ASSERT_NE(tray, nullptr) << read_text(log());
    const std::wstring quoted = L"\"" + program.wstring() + L"\"";
    ASSERT_TRUE(eventually([&] {
        return registry_text(std::wstring(SCHEME_KEY) + L"\\DefaultIcon", nullptr) ==
               quoted + L",0";
    })) << "the program registered no icon of its links";
    EXPECT_EQ(registry_text(RUN_KEY, L"korvane"), std::nullopt) << "no start at login unasked";
    testing::choose_from_tray_menu(tray, running->id(), START_AT_LOGIN);
    ASSERT_TRUE(eventually([&] { return registry_text(RUN_KEY, L"korvane") == quoted; }))
        << "Start at login wrote no Run value";
    ASSERT_NO_FATAL_FAILURE(quit(tray));

    // The user's own, which stays: the program's files there and a stored pairing.
    write_text(home / "config.json", R"({"boxId": "box-7"})");
    const auto home_files = files_below(home);

    ASSERT_EQ(run_to_end(install / "uninstall.exe", {"/S"}), 0U);
    // The uninstaller runs on from a copy of itself in the temporary folder; its key is the
    // last thing it removes.
    ASSERT_TRUE(
        eventually([&] { return !key_exists(UNINSTALL_KEY) && !fs::exists(install); }, 30s, 100ms))
        << "the uninstaller left the program's folder or its key";
    EXPECT_FALSE(key_exists(SCHEME_KEY));
    EXPECT_EQ(registry_text(RUN_KEY, L"korvane"), std::nullopt);
    for (std::size_t i = 0; i < folders.size(); ++i) {
        EXPECT_EQ(paths_below(folders[i], skipped), before[i]) << folders[i];
    }
    EXPECT_EQ(files_below(home), home_files);
}

TEST_F(InstalledProgram, AnUpdateRoundInstallsTheNextReleaseWhichComesBackAsTheNewVersion) {
    // The mock service offers release 0.1.46, its setup signed by the test's own key; the
    // releases ask there and trust that key. Their setups bring the stand-in runtime.
    const auto keys = testing::make_signing_keys(dir / "keys");
    const fs::path next = dir / "korvane-setup-0.1.46.exe";
    fs::copy_file(path_of_text(NEXT_RELEASE_SETUP), next);
    const testing::MockService service(
        {.update_version = "0.1.46",
         .update_package = next,
         .update_signature = testing::sign_file(keys, next, "korvane 0.1.46")});
    testing::ScopedEnv env;
    env.set("KORVANE_TEST_UPDATE_ENDPOINT",
            service.url() + "/api/desktop/update/{{target}}/{{arch}}/{{current_version}}");
    env.set("KORVANE_TEST_UPDATE_PUBLIC_KEY", keys.setting());
    const auto asked_as = [&](std::string_view version) {
        const auto requests = service.requests();
        return std::any_of(requests.begin(), requests.end(), [&](const nlohmann::json& request) {
            return request["route"] == "update" && request["current_version"] == version;
        });
    };

    ASSERT_EQ(run_to_end(path_of_text(FIRST_RELEASE_SETUP), {"/S"}), 0U);
    ASSERT_EQ(registry_text(UNINSTALL_KEY, L"DisplayVersion"), L"0.1.45");
    HWND tray = start();
    ASSERT_NE(tray, nullptr) << read_text(log());
    const std::uint32_t first = running->id();

    // Its first round, 20 s after its start, loads and checks the setup, starts it and ends.
    const auto status = running->wait_until(clock().now() + 90s * testing::wait_scale());
    ASSERT_TRUE(status && *status) << "the program did not end for its update\n"
                                   << read_text(log()) << service.requests_text();
    EXPECT_EQ(**status, ExitStatus::exited(0)) << read_text(log());
    running.reset();
    EXPECT_TRUE(asked_as("0.1.45"));

    // The setup waits for its end, installs 0.1.46 and starts the program again.
    std::uint32_t again = 0;
    ASSERT_TRUE(eventually(
        [&] {
            const auto ids = processes_named(L"korvane-desktop.exe");
            again = ids.size() == 1 && ids[0] != first ? ids[0] : 0;
            return again != 0;
        },
        60s, 200ms))
        << "the setup did not start the program again";
    tray = testing::tray_icon_of(again);
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(registry_text(UNINSTALL_KEY, L"DisplayVersion"), L"0.1.46");
    EXPECT_TRUE(same_content(program, path_of_text(NEXT_RELEASE_PROGRAM)))
        << "the installed program is not release 0.1.46";
    // It is the new version: its own first round asks as 0.1.46, is offered nothing newer and
    // leaves it running.
    EXPECT_TRUE(eventually([&] { return asked_as("0.1.46"); }, 60s, 500ms))
        << service.requests_text();

    testing::choose_from_tray_menu(tray, again, QUIT);
    EXPECT_TRUE(
        eventually([] { return processes_named(L"korvane-desktop.exe").empty(); }, 30s, 100ms))
        << "Quit did not end the new version";
}

TEST_F(InstalledProgram, TheInteractiveSetupAndUninstallerSayWhatIsMissingAndWhatStays) {
    // Wine has no WebView2 runtime: the setup says so and where to get it, and installs anyway.
    auto setup = spawn(Command{.program = path_of_text(KORVANE_SETUP), .args = {}});
    ASSERT_TRUE(setup) << setup.error().text();
    const auto [notice, missing] = message_box_of(setup->id());
    ASSERT_NE(notice, nullptr);
    EXPECT_THAT(missing, HasSubstr("Die WebView2-Laufzeit von Microsoft fehlt auf diesem Rechner. "
                                   "korvane braucht sie fuer seine Fenster"));
    EXPECT_THAT(missing, HasSubstr("https://developer.microsoft.com/microsoft-edge/webview2/"));
    answer_ok(notice);
    ASSERT_NO_FATAL_FAILURE(press_when_offered(setup->id(), L"&Beenden"));
    const auto installed = setup->wait_until(clock().now() + 30s * testing::wait_scale());
    ASSERT_TRUE(installed && *installed) << "the setup did not end";
    EXPECT_EQ(**installed, ExitStatus::exited(0));
    EXPECT_TRUE(same_content(program, path_of_text(KORVANE_PROGRAM)));

    // The uninstaller goes on from a copy of itself under a name of its own, which shows the
    // only dialog of the prefix: it asks first, then says that the home folder stays.
    ASSERT_EQ(run_to_end(install / "uninstall.exe", {}), 0U);
    std::uint32_t copy = 0;
    ASSERT_TRUE(eventually([&] {
        const auto ids = testing::processes_with_windows(L"#32770");
        copy = ids.size() == 1 ? ids.front() : 0;
        return copy != 0;
    })) << "no copy of the uninstaller shows its page";
    ASSERT_NO_FATAL_FAILURE(press_when_offered(copy, L"&Deinstallieren"));
    const auto [farewell, stays] = message_box_of(copy);
    ASSERT_NE(farewell, nullptr);
    EXPECT_THAT(stays, HasSubstr("korvane ist entfernt. Der Ordner " + home.string() +
                                 " mit config.json, dem Protokoll und der eigenen Distribution "
                                 "bleibt erhalten"));
    EXPECT_FALSE(fs::exists(program)) << "the box came before the files were removed";
    answer_ok(farewell);
    ASSERT_NO_FATAL_FAILURE(press_when_offered(copy, L"&Beenden"));
    EXPECT_TRUE(
        eventually([] { return testing::processes_with_windows(L"#32770").empty(); }, 30s, 100ms));
    EXPECT_FALSE(key_exists(UNINSTALL_KEY));
}

}  // namespace
}  // namespace korvane
