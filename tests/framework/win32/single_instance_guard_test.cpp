// The single instance between real processes: a later launch hands its arguments (any Unicode,
// empty ones too) and its working folder to the first and ends; after the first gives the
// instance up a new launch is the first; other ids do not meet; a hand-over in any other form
// than the exact one is refused.

#include "framework/win32/single_instance_guard.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "single_instance_probe.hpp"
#include "support/message_pump.hpp"
#include "support/temp_dir.hpp"
#include "support/windows_text.hpp"

namespace korvane::framework::win32 {
namespace {

using testing::pump_messages;

std::filesystem::path probe_path() {
    wchar_t own[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, own, MAX_PATH);
    return std::filesystem::path(own).parent_path() / "single_instance_probe.exe";
}

// Each test its own id: CTest runs the tests side by side.
std::string app_id(const std::string& test) {
    return "test.korvane." + test + "." + std::to_string(GetCurrentProcessId());
}

// Runs the probe in `cwd` with these arguments (none holds a quote) and waits for its end
// while this thread serves its windows, the guard's among them; its exit code.
DWORD run_probe(const std::vector<std::string>& args, const std::filesystem::path& cwd) {
    std::wstring command_line = L"\"" + probe_path().native() + L"\"";
    for (const std::string& arg : args) {
        command_line += L" \"" + testing::utf16(arg) + L"\"";
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(probe_path().c_str(), command_line.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, cwd.c_str(), &startup, &process)) {
        ADD_FAILURE() << "probe not started: " << GetLastError();
        return 0xFFFFFFFF;
    }
    CloseHandle(process.hThread);
    const ULONGLONG deadline = GetTickCount64() + 60000;
    while (MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 1000, QS_ALLINPUT) !=
           WAIT_OBJECT_0) {
        pump_messages();
        if (GetTickCount64() > deadline) {
            ADD_FAILURE() << "the probe did not end";
            TerminateProcess(process.hProcess, 99);
        }
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    return code;
}

struct Launch {
    std::vector<std::string> args;
    std::filesystem::path cwd;
};

class SingleInstanceGuardTest : public ::testing::Test {
  protected:
    std::unique_ptr<SingleInstanceGuard> acquire(const std::string& id) {
        auto guard = SingleInstanceGuard::acquire(
            id, {"C:\\korvane-desktop.exe"},
            [this](std::vector<std::string> args, std::filesystem::path cwd) {
                launches_.push_back(Launch{std::move(args), std::move(cwd)});
            },
            [this] { ++ended_; });
        EXPECT_TRUE(guard) << guard.error();
        EXPECT_EQ(ended_, 0) << "the first process goes on";
        return guard ? std::move(*guard) : nullptr;
    }

    std::vector<Launch> launches_;
    int ended_ = 0;
};

TEST_F(SingleInstanceGuardTest, ASecondLaunchHandsItsArgumentsAndFolderToTheFirst) {
    const std::string id = app_id("handover");
    auto guard = acquire(id);
    ASSERT_NE(guard, nullptr);
    testing::TempDir temp;
    const auto folder = temp.path() / testing::utf16("Ordner ä 日本 𝄞");
    std::filesystem::create_directory(folder);

    const std::vector<std::string> args = {"korvane://pair?relay=wss%3A%2F%2Fr&box=ü", "",
                                           "zweites Argument ✓"};
    std::vector<std::string> probe_args = {id};
    probe_args.insert(probe_args.end(), args.begin(), args.end());
    EXPECT_EQ(run_probe(probe_args, folder), static_cast<DWORD>(testing::PROBE_HANDED_OVER));
    pump_messages();

    ASSERT_EQ(launches_.size(), 1u);
    std::vector<std::string> expected = {testing::utf8(probe_path().native())};
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(launches_[0].args, expected);
    EXPECT_EQ(launches_[0].cwd, folder);
}

TEST_F(SingleInstanceGuardTest, AfterTheReleaseTheNextLaunchIsTheFirst) {
    const std::string id = app_id("release");
    auto guard = acquire(id);
    ASSERT_NE(guard, nullptr);
    testing::TempDir temp;
    EXPECT_EQ(run_probe({id}, temp.path()), static_cast<DWORD>(testing::PROBE_HANDED_OVER));
    // Another program's id is another instance.
    EXPECT_EQ(run_probe({id + ".other"}, temp.path()), static_cast<DWORD>(testing::PROBE_FIRST));

    guard->release();
    EXPECT_EQ(run_probe({id}, temp.path()), static_cast<DWORD>(testing::PROBE_FIRST));
    pump_messages();
    EXPECT_EQ(launches_.size(), 1u);
}

TEST_F(SingleInstanceGuardTest, ALaterAcquireHandsOverAndHoldsNoGuardWhenTheEndReturns) {
    const std::string id = app_id("later");
    auto guard = acquire(id);
    ASSERT_NE(guard, nullptr);
    int later_ended = 0;
    auto later = SingleInstanceGuard::acquire(
        id, {"C:\\later.exe", "korvane://open?path=/"},
        [](const std::vector<std::string>&, const std::filesystem::path&) {},
        [&] { ++later_ended; });
    ASSERT_TRUE(later) << later.error();
    EXPECT_EQ(*later, nullptr);
    EXPECT_EQ(later_ended, 1);
    pump_messages();
    ASSERT_EQ(launches_.size(), 1u);
    EXPECT_EQ(launches_[0].args,
              (std::vector<std::string>{"C:\\later.exe", "korvane://open?path=/"}));
    EXPECT_EQ(launches_[0].cwd, std::filesystem::current_path());
}

// The payload of a hand-over as a later launch sends it.
COPYDATASTRUCT copy_data(std::wstring_view payload,
                         ULONG_PTR tag = SingleInstanceGuard::HANDOVER_TAG) {
    COPYDATASTRUCT data{};
    data.dwData = tag;
    data.cbData = static_cast<DWORD>(payload.size() * sizeof(wchar_t));
    data.lpData = const_cast<wchar_t*>(payload.data());
    return data;
}

LRESULT send(HWND window, COPYDATASTRUCT data) {
    return SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

TEST_F(SingleInstanceGuardTest, ReleasedOnAnotherThreadItRefusesAtOnceAndItsWindowCloses) {
    auto guard = acquire(app_id("thread"));
    ASSERT_NE(guard, nullptr);
    const HWND window = guard->window();
    std::thread([&] { guard->release(); }).join();
    using namespace std::string_view_literals;
    EXPECT_EQ(send(window, copy_data(L"C:\\work\0C:\\p.exe\0"sv)), FALSE);
    pump_messages();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(launches_.empty());
}

struct HandOver {
    const char* what;
    COPYDATASTRUCT data;
    bool taken;
};

TEST_F(SingleInstanceGuardTest, OnlyAHandOverOfTheExactFormIsTaken) {
    auto guard = acquire(app_id("form"));
    ASSERT_NE(guard, nullptr);
    using namespace std::string_literals;
    using namespace std::string_view_literals;
    const std::wstring too_long = L"C:\\work\0C:\\p.exe\0"s + std::wstring(70000, L'a') + L'\0';
    COPYDATASTRUCT odd = copy_data(L"C:\\work\0C:\\p.exe\0"sv);
    --odd.cbData;
    COPYDATASTRUCT no_data = copy_data(L"C:\\work\0C:\\p.exe\0"sv);
    no_data.lpData = nullptr;
    const std::vector<HandOver> hand_overs = {
        {"the folder and two arguments", copy_data(L"C:\\work\0C:\\p.exe\0a\0"sv), true},
        {"another tag", copy_data(L"C:\\work\0C:\\p.exe\0"sv, 1), false},
        {"half a character", odd, false},
        {"no data", no_data, false},
        {"nothing", copy_data(L""sv), false},
        {"no NUL at the end", copy_data(L"C:\\work\0C:\\p.exe"sv), false},
        {"the folder alone", copy_data(L"C:\\work\0"sv), false},
        {"an empty program path", copy_data(L"C:\\work\0\0"sv), false},
        {"a relative folder", copy_data(L"work\0C:\\p.exe\0"sv), false},
        {"an unpaired surrogate", copy_data(L"C:\\work\0C:\\p.exe\0\xD800\0"sv), false},
        {"more than a command line holds", copy_data(too_long), false},
    };
    for (const HandOver& hand_over : hand_overs) {
        SCOPED_TRACE(hand_over.what);
        launches_.clear();
        EXPECT_EQ(send(guard->window(), hand_over.data), hand_over.taken ? TRUE : FALSE);
        pump_messages();
        EXPECT_EQ(launches_.size(), hand_over.taken ? 1u : 0u);
    }
    // What the taken one delivered.
    launches_.clear();
    send(guard->window(), hand_overs[0].data);
    pump_messages();
    ASSERT_EQ(launches_.size(), 1u);
    EXPECT_EQ(launches_[0].args, (std::vector<std::string>{"C:\\p.exe", "a"}));
    EXPECT_EQ(launches_[0].cwd, std::filesystem::path(L"C:\\work"));
}

TEST(SingleInstanceGuard, AnIdThatCannotNameTheInstanceIsRefused) {
    for (const std::string& id : std::vector<std::string>{"", "a\\b", std::string(200, 'x')}) {
        auto guard = SingleInstanceGuard::acquire(
            id, {"p.exe"}, [](const std::vector<std::string>&, const std::filesystem::path&) {},
            [] {});
        EXPECT_EQ(guard.error(), "Einzelinstanz: " + id + " ist keine gueltige Anwendungskennung");
    }
}

}  // namespace
}  // namespace korvane::framework::win32
