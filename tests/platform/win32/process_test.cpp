// Processes on the Windows API, against the probe program beside this one: the command line,
// the console window, the search for a bare name, the handles a child inherits, UTF-16 output.
#include "platform/process.hpp"

// The other Windows headers need the types of windows.h before them.
// clang-format off
#include <windows.h>
// clang-format on

#include <gtest/gtest.h>

#include <thread>

#include "platform/paths.hpp"
#include "platform/text.hpp"
#include "support/manual_clock.hpp"
#include "support/probe.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace korvane {
namespace {

using testing::probe;

std::string run_probe(std::vector<std::string> args) {
    auto result = run_to_end(probe(std::move(args)));
    EXPECT_TRUE(result) << result.error().text();
    return result ? result->out : std::string();
}

// The command line the child splits is the arguments as they were given, whatever they hold.
TEST(Win32Spawn, EveryArgumentReachesTheChildUnchanged) {
    const std::vector<std::string> args{"plain",
                                        "two words",
                                        "",
                                        "quote\"inside",
                                        "trailing\\",
                                        "C:\\path with\\blank\\",
                                        "back\\\\slash \"quoted\"",
                                        "\\\\?\\C:\\Users\\a",
                                        "tab\there",
                                        "umlaut \xC3\xA4 and \xF0\x9F\x98\x80"};
    std::vector<std::string> given{"args"};
    given.insert(given.end(), args.begin(), args.end());
    std::string expected;
    for (const auto& arg : args) {
        expected += arg + "\n";
    }
    EXPECT_EQ(run_probe(given), expected);
}

TEST(Win32Spawn, CreateNoWindowGivesTheChildNoConsoleWindow) {
    Command hidden = probe({"console"});
    hidden.no_window = true;
    auto result = run_to_end(std::move(hidden));
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(result->out, "none");
}

TEST(Win32Spawn, FindsABareProgramNameAndReportsAMissingProgram) {
    auto found = run_to_end({.program = "cmd", .args = {"/c", "exit 5"}});
    ASSERT_TRUE(found) << found.error().text();
    EXPECT_EQ(found->status, ExitStatus::exited(5));

    auto missing = run_to_end({.program = "C:\\nowhere\\program.exe", .args = {}});
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().text().ends_with(" (os error 3)") ||
                missing.error().text().ends_with(" (os error 2)"))
        << missing.error().text();
}

// The working folder for one test.
class InFolder {
  public:
    explicit InFolder(const std::filesystem::path& folder)
        : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;
    ~InFolder() { std::filesystem::current_path(before_); }

  private:
    std::filesystem::path before_;
};

// A program planted in the working folder (a download folder, say) under the name of one of
// Windows' own tools, or of a tool found on PATH, is never what a bare name starts.
TEST(Win32Spawn, ABareNameIsNeverTakenFromTheWorkingFolder) {
    testing::TempDir dir;
    const auto probe_exe = probe({}).program;
    std::filesystem::create_directory(dir / "work");
    std::filesystem::create_directory(dir / "tools");
    for (const char* planted : {"cmd.exe", "korvane-tool.exe"}) {
        std::filesystem::copy_file(probe_exe, dir / "work" / planted);
    }
    std::filesystem::copy_file(probe_exe, dir / "tools" / "korvane-tool.exe");
    const InFolder in_work(dir / "work");
    testing::ScopedEnv env;

    // System32's cmd, not the probe, which would answer "/c" as an unknown mode with code 2.
    auto system_tool = run_to_end({.program = "cmd", .args = {"/c", "exit 5"}});
    ASSERT_TRUE(system_tool) << system_tool.error().text();
    EXPECT_EQ(system_tool->status, ExitStatus::exited(5));

    // PATH's folders that name the working folder (relative ones) are passed over.
    for (const char* path : {"", ".", ".;work;..\\work"}) {
        SCOPED_TRACE(path);
        env.set("PATH", path);
        auto missing = run_to_end({.program = "korvane-tool", .args = {"out", "planted"}});
        ASSERT_FALSE(missing) << "ran: " << missing->out;
        EXPECT_EQ(missing.error().code, ERROR_FILE_NOT_FOUND);
    }
    env.set("PATH", ".;\"" + path_text(dir / "tools") + "\"");
    auto on_path = run_to_end({.program = "korvane-tool", .args = {"out", "from PATH"}});
    ASSERT_TRUE(on_path) << on_path.error().text();
    EXPECT_EQ(on_path->out, "from PATH");
}

// A start elsewhere in the program (the opener, the web view's browser process) makes the ends
// of its child's pipes inheritable for a moment. A child started then inherits only its own
// handles, with or without pipes of its own: the other pipe still reports its end to its
// reader as soon as its own writer has closed it, while the child runs on.
TEST(Win32Spawn, AChildInheritsOnlyItsOwnHandles) {
    for (const bool own_pipes : {false, true}) {
        SCOPED_TRACE(own_pipes ? "with pipes of its own" : "without pipes");
        SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
        HANDLE read = nullptr;
        HANDLE write = nullptr;
        ASSERT_TRUE(CreatePipe(&read, &write, &inheritable, 0));
        Command command = probe({"hang"});
        command.input = own_pipes ? Stdio::piped() : Stdio::null();
        command.output = own_pipes ? Stdio::piped() : Stdio::null();
        auto child = spawn(std::move(command));
        ASSERT_TRUE(child) << child.error().text();
        CloseHandle(write);

        DWORD available = 0;
        bool ended = false;
        for (int i = 0; i < 100 && !ended; ++i) {
            ended = !PeekNamedPipe(read, nullptr, 0, nullptr, &available, nullptr) &&
                    GetLastError() == ERROR_BROKEN_PIPE;
            if (!ended) {
                Sleep(50);
            }
        }
        EXPECT_TRUE(ended) << "the child holds the other pipe's writing end";
        EXPECT_EQ(child->try_wait().value(), std::nullopt) << "the child ended meanwhile";
        CloseHandle(read);
        ASSERT_TRUE(child->terminate(1));
        (void)child->wait();
    }
}

// Starts from several threads at once, some of children that run on: each reading ends with
// its own child, never held open by a child started beside it.
TEST(Win32Spawn, ConcurrentStartsDoNotHoldEachOthersPipes) {
    testing::ManualClockScope clock;
    clock->set_free_running(true);
    constexpr int ROUNDS = 4;
    std::vector<Child> running;
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < ROUNDS; ++i) {
            Command command = probe({"hang"});
            command.output = Stdio::null();
            auto child = spawn(std::move(command));
            ASSERT_TRUE(child) << child.error().text();
            running.push_back(std::move(*child));
        }
    });
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < ROUNDS; ++i) {
                auto result =
                    run_to_end(probe({"both", "out", "err", "0"}), std::chrono::seconds(20));
                ASSERT_TRUE(result) << result.error().text();
                EXPECT_FALSE(result->timed_out) << "a child started beside it held its pipes";
                EXPECT_EQ(result->out, "out");
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (Child& child : running) {
        EXPECT_EQ(child.try_wait().value(), std::nullopt);
        ASSERT_TRUE(child.terminate(1));
        (void)child.wait();
    }
}

// What wsl.exe prints about itself is UTF-16 little-endian; it arrives as those bytes.
TEST(Win32RunToEnd, Utf16OutputArrivesAsItsBytes) {
    const std::string listing =
        "Ubuntu\r\n\xC3\x9C"
        "bersicht\r\n";
    auto result = run_to_end(probe({"utf16", listing}));
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(result->out.size(), 2 * utf8_code_points(listing).size());
    EXPECT_EQ(utf16le_lossy(result->out), listing);
}

}  // namespace
}  // namespace korvane
