// korvane-desktop.exe as a user meets it, on a display with a system tray: it starts into the
// tray, a second launch with a pairing link hands the link over and ends, the question names
// every address of the link and only OK stores the pairing, Quit ends it with nothing of it
// left running; without a WebView2 runtime it says what is missing and ends with an error.
//
// The program runs from a folder of the test's own, as installed: the executable, its
// resources and a WebView2 loader, which is the stand-in runtime (tests/support/webview2-standin)
// or the SDK's own, which finds no runtime under Wine. Its home and its wsl.exe are the test's.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/executable.hpp"
#include "platform/process.hpp"
#include "support/eventually.hpp"
#include "support/program_windows.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/user_registry.hpp"
#include "support/windows_text.hpp"
#include "support/wsl_standin.hpp"

namespace korvane {
namespace {

using testing::choose_from_tray_menu;
using testing::eventually;
using testing::message_box_of;
using testing::processes_named;
using testing::registry_text;
using testing::TempDir;
using testing::tray_icon_of;
using testing::utf16;
using testing::utf8;
using testing::windows_of;

constexpr std::string_view PAIRING_LINK =
    "korvane://pair?relay=wss%3A%2F%2Frelay.example&box=box-7&token=t-7&app=https%3A%2F%2Fapp."
    "example";

std::filesystem::path test_folder() {
    return current_executable().value().parent_path();
}

std::optional<ExitStatus> ended_within(Child& child, std::chrono::seconds limit) {
    auto status = child.wait_until(clock().now() + limit * testing::wait_scale());
    return status ? *status : std::nullopt;
}

// The program's folder as an installation has it, with `loader` as its WebView2Loader.dll.
class ProgramFolder {
  public:
    explicit ProgramFolder(const std::filesystem::path& loader) {
        std::filesystem::copy_file(KORVANE_PROGRAM, executable());
        std::filesystem::copy(std::filesystem::path(KORVANE_SOURCE_DIR) / "resources",
                              dir_ / "resources", std::filesystem::copy_options::recursive);
        std::filesystem::copy_file(loader, dir_ / "WebView2Loader.dll");
    }
    std::filesystem::path executable() const { return dir_ / "korvane-desktop.exe"; }

  private:
    TempDir dir_;
};

class ProgramTest : public ::testing::Test {
  public:
    ~ProgramTest() override {
        if (program_) {
            (void)program_->terminate(1);
        }
    }

  protected:
    explicit ProgramTest(const std::filesystem::path& loader = test_folder() /
                                                               "webview2_standin.dll")
        : folder_(loader), wsl_(nlohmann::json::array()) {
        env_.set("KORVANE_HOME", home_.path().string());
    }

    Child launch(std::vector<std::string> args = {}) {
        auto started = spawn(Command{.program = folder_.executable(),
                                     .args = std::move(args),
                                     .input = Stdio::null(),
                                     .output = Stdio::null(),
                                     .error = Stdio::file(*FileHandle::open_append(log()))});
        EXPECT_TRUE(started) << started.error().text();
        return std::move(*started);
    }

    // Starts the program and waits for its tray icon.
    HWND start() {
        program_ = launch();
        return tray_icon_of(program_->id());
    }

    // What the program wrote to standard error.
    std::filesystem::path log() const { return home_ / "stderr.txt"; }
    std::filesystem::path config() const { return home_ / "config.json"; }

    ProgramFolder folder_;
    TempDir home_;
    testing::ScopedEnv env_;
    testing::WslStandIn wsl_;
    std::optional<Child> program_;
};

TEST_F(ProgramTest, ItStartsIntoTheTrayAndQuitEndsItWithNothingLeftRunning) {
    HWND tray = start();
    ASSERT_NE(tray, nullptr);
    EXPECT_TRUE(windows_of(program_->id(), L"#32770").empty()) << "no dialog at a normal start";

    choose_from_tray_menu(tray, program_->id(), 1);
    const auto status = ended_within(*program_, std::chrono::seconds(30));
    ASSERT_TRUE(status) << "Quit did not end the program";
    EXPECT_EQ(*status, ExitStatus::exited(0)) << testing::read_text(log());
    program_.reset();
    EXPECT_FALSE(IsWindow(tray));
    EXPECT_TRUE(processes_named(L"korvane-desktop.exe").empty());
    EXPECT_TRUE(processes_named(L"wsl.exe").empty());
}

TEST_F(ProgramTest, ItRegistersItsLinksWithItsOwnIcon) {
    // Wine does not merge the user's Software\Classes into HKEY_CLASSES_ROOT: read where the
    // program writes, after an earlier run's entries are gone.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\korvane");
    ASSERT_NE(start(), nullptr);
    const std::wstring program = L"\"" + folder_.executable().wstring() + L"\"";
    const std::pair<const wchar_t*, std::wstring> values[] = {
        {L"Software\\Classes\\korvane\\shell\\open\\command", program + L" \"%1\""},
        {L"Software\\Classes\\korvane\\DefaultIcon", program + L",0"},
    };
    for (const auto& [key, expected] : values) {
        SCOPED_TRACE(utf8(key));
        std::optional<std::wstring> text;
        ASSERT_TRUE(eventually([&] { return (text = registry_text(key, nullptr)).has_value(); }));
        EXPECT_EQ(utf8(*text), utf8(expected));
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\korvane");
}

struct Answer {
    int button;
    bool stored;
};

TEST_F(ProgramTest, ASecondLaunchHandsItsPairingLinkOverAndOnlyOKStoresThePairing) {
    for (const Answer answer : {Answer{IDCANCEL, false}, Answer{IDOK, true}}) {
        SCOPED_TRACE(answer.button == IDOK ? "OK" : "Cancel");
        ASSERT_NE(start(), nullptr);
        Child second = launch({std::string(PAIRING_LINK)});
        const auto handed_over = ended_within(second, std::chrono::seconds(30));
        ASSERT_TRUE(handed_over) << "the second launch did not end";
        EXPECT_EQ(*handed_over, ExitStatus::exited(0));
        EXPECT_TRUE(windows_of(second.id(), L"KorvaneNotifyIcon").empty());

        const auto [box, question] = message_box_of(program_->id());
        ASSERT_NE(box, nullptr);
        for (const char* named : {"box-7", "relay.example", "https://app.example"}) {
            EXPECT_NE(question.find(named), std::string::npos) << named << " in " << question;
        }
        EXPECT_FALSE(std::filesystem::exists(config())) << "nothing stored before the answer";

        SendMessageW(GetDlgItem(box, answer.button), BM_CLICK, 0, 0);
        if (answer.stored) {
            ASSERT_TRUE(eventually([&] { return std::filesystem::exists(config()); }))
                << testing::read_text(log());
            const auto stored = nlohmann::json::parse(testing::read_text(config()));
            EXPECT_EQ(stored["relayUrl"], "wss://relay.example");
            EXPECT_EQ(stored["boxId"], "box-7");
            EXPECT_EQ(stored["connectorToken"], "t-7");
            EXPECT_EQ(stored["appUrl"], "https://app.example");
        } else {
            ASSERT_TRUE(eventually([&] { return !IsWindow(box); }));
            EXPECT_FALSE(std::filesystem::exists(config()));
        }
        ASSERT_TRUE(program_->terminate(1));
        ASSERT_TRUE(program_->wait());
        program_.reset();
        // The restarted connector's calls of wsl.exe end on their own; none is left for the
        // next start to find.
        ASSERT_TRUE(eventually([] { return processes_named(L"wsl.exe").empty(); }));
    }
}

class ProgramWithoutRuntimeTest : public ProgramTest {
  protected:
    // The SDK's loader that the program's folder holds; it finds no runtime under Wine.
    ProgramWithoutRuntimeTest() : ProgramTest(KORVANE_SDK_LOADER) {}
};

TEST_F(ProgramWithoutRuntimeTest, ItSaysWhatIsMissingAndWhereToGetItThenEndsWithAnError) {
    program_ = launch();
    const auto [box, text] = message_box_of(program_->id());
    ASSERT_NE(box, nullptr);
    EXPECT_NE(text.find("Microsoft Edge WebView2 Runtime"), std::string::npos) << text;
    EXPECT_NE(text.find("https://developer.microsoft.com/microsoft-edge/webview2/"),
              std::string::npos)
        << text;
    EXPECT_TRUE(windows_of(program_->id(), L"KorvaneNotifyIcon").empty()) << "no tray icon";
    EXPECT_FALSE(ended_within(*program_, std::chrono::seconds(1))) << "it waits for the answer";

    SendMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    const auto status = ended_within(*program_, std::chrono::seconds(30));
    ASSERT_TRUE(status) << "the program did not end";
    EXPECT_EQ(*status, ExitStatus::exited(1));
    program_.reset();
    EXPECT_NE(testing::read_text(log()).find("Microsoft Edge WebView2 Runtime nicht gefunden: "),
              std::string::npos)
        << testing::read_text(log());
    EXPECT_TRUE(wsl_.calls().empty()) << "the connector never started";
}

}  // namespace
}  // namespace korvane
