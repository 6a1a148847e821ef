// The system's default handler: a file goes to the handler its type is registered with, under
// its Unicode name, an address to the browser (under Wine its winebrowser, which starts the
// browser its settings name: a recorder of this machine); a file that is not there fails with
// the system's text.

#include "framework/win32/shell_open.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/sys_error.hpp"
#include "support/eventually.hpp"
#include "support/host_program.hpp"
#include "support/temp_dir.hpp"
#include "support/windows_text.hpp"

namespace korvane::framework::win32 {
namespace {

constexpr wchar_t EXTENSION[] = L".korvaneopentest";
constexpr wchar_t FILE_TYPE[] = L"KorvaneOpenTest.File";

std::filesystem::path recorder_path() {
    wchar_t own[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, own, MAX_PATH);
    return std::filesystem::path(own).parent_path() / "open_recorder.exe";
}

// The file type of the test, handled by the recorder. Wine reads the types of
// HKEY_CLASSES_ROOT only, not the user's Software\Classes that Windows merges into it.
class RegisteredFileType {
  public:
    RegisteredFileType() {
        const std::wstring command = L"\"" + recorder_path().native() + L"\" \"%1\"";
        EXPECT_EQ(RegSetKeyValueW(HKEY_CLASSES_ROOT, EXTENSION, nullptr, REG_SZ, FILE_TYPE,
                                  sizeof(FILE_TYPE)),
                  ERROR_SUCCESS);
        const std::wstring key = std::wstring(FILE_TYPE) + L"\\shell\\open\\command";
        EXPECT_EQ(RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, REG_SZ, command.c_str(),
                                  static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    ~RegisteredFileType() {
        RegDeleteTreeW(HKEY_CLASSES_ROOT, EXTENSION);
        RegDeleteTreeW(HKEY_CLASSES_ROOT, FILE_TYPE);
    }
};

// The two ways in: a text (an address or a path) and a file's path.
struct Opener {
    const char* name;
    Result<void> (*open)(const std::filesystem::path& file);
};

const Opener OPENERS[] = {
    {"shell_open",
     [](const std::filesystem::path& file) { return shell_open(testing::utf8(file.native())); }},
    {"shell_open_file", [](const std::filesystem::path& file) { return shell_open_file(file); }},
};

TEST(ShellOpen, AFileGoesToTheHandlerOfItsType) {
    const RegisteredFileType registered;
    for (const Opener& opener : OPENERS) {
        SCOPED_TRACE(opener.name);
        testing::TempDir temp;
        const auto file = temp.path() / testing::utf16("Notiz ä € 𝄞.korvaneopentest");
        testing::write_text(file, "x");

        auto opened = opener.open(file);
        ASSERT_TRUE(opened) << opened.error();
        auto record = file;
        record += L".opened";
        ASSERT_TRUE(testing::eventually([&] { return std::filesystem::exists(record); }));
        const std::string target = testing::utf8(file.native());
        EXPECT_TRUE(testing::eventually([&] { return testing::read_text(record) == target; }))
            << testing::read_text(record);
    }
}

// Wine's winebrowser starts the first program of this list of the user's Wine settings that
// starts; the old list comes back afterwards.
class BrowserSetting {
  public:
    explicit BrowserSetting(const std::string& browser) {
        DWORD size = sizeof(old_);
        had_ = RegGetValueW(HKEY_CURRENT_USER, KEY, L"Browsers", RRF_RT_REG_SZ, nullptr, old_,
                            &size) == ERROR_SUCCESS;
        set(testing::utf16(browser));
    }
    ~BrowserSetting() {
        if (had_) {
            set(old_);
        } else {
            RegDeleteKeyValueW(HKEY_CURRENT_USER, KEY, L"Browsers");
        }
    }

  private:
    static constexpr wchar_t KEY[] = L"Software\\Wine\\WineBrowser";
    static void set(const std::wstring& value) {
        EXPECT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, KEY, L"Browsers", REG_SZ, value.c_str(),
                                  static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    wchar_t old_[1024] = {};
    bool had_ = false;
};

TEST(ShellOpen, AnAddressGoesToTheBrowser) {
    testing::TempDir temp;
    const auto browser = temp.path() / "browser.sh";
    testing::write_text(browser, "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.opened\"\n");
    auto made = testing::run_on_host(Command{.program = "chmod", .args = {"+x", browser.string()}});
    ASSERT_TRUE(made) << made.error();
    const BrowserSetting setting(testing::host_path(browser));

    const std::string address = "https://korvane.invalid/pair?box=1&token=x";
    auto opened = shell_open(address);
    ASSERT_TRUE(opened) << opened.error();
    auto record = browser;
    record += ".opened";
    ASSERT_TRUE(testing::eventually([&] { return std::filesystem::exists(record); }));
    EXPECT_TRUE(testing::eventually([&] { return testing::read_text(record) == address; }))
        << testing::read_text(record);
}

TEST(ShellOpen, AFileThatIsNotThereFailsWithTheSystemsText) {
    testing::TempDir temp;
    const auto file = temp.path() / L"fehlt-\u00e4.txt";
    for (const Opener& opener : OPENERS) {
        SCOPED_TRACE(opener.name);
        EXPECT_EQ(opener.open(file),
                  fail(fmt::format("{} nicht geoeffnet: {}", testing::utf8(file.native()),
                                   SysError::of(ERROR_FILE_NOT_FOUND).text())));
    }
}

}  // namespace
}  // namespace korvane::framework::win32
