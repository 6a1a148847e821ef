// Folders, files, error texts, threads, the process table and SHA-256 on the Windows API.

// The other Windows headers need the types of windows.h before them.
// clang-format off
#include <windows.h>
// clang-format on

#include <gtest/gtest.h>

#include "platform/audio_process_table.hpp"
#include "platform/env.hpp"
#include "platform/executable.hpp"
#include "platform/file_handle.hpp"
#include "platform/known_folders.hpp"
#include "platform/os_name.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform/sha256.hpp"
#include "platform/sys_error.hpp"
#include "platform/thread.hpp"
#include "support/probe.hpp"
#include "support/temp_dir.hpp"

namespace korvane {
namespace {

// The word the update endpoint's {{target}} and the manifest's platform keys take.
TEST(Win32OsName, IsWindows) {
    EXPECT_EQ(os_name(), "windows");
}

TEST(Win32UserProfileDir, IsTheKnownProfileFolder) {
    const auto profile = user_profile_dir();
    ASSERT_TRUE(profile.has_value());
    EXPECT_TRUE(profile->is_absolute());
    EXPECT_TRUE(std::filesystem::is_directory(*profile));
    EXPECT_EQ(*profile, path_of_text(env_var("USERPROFILE").value()));
}

TEST(Win32Paths, TextIsUtf8AndShownWithBackslashes) {
    const std::string text = "C:\\Benutzer\\J\xC3\xBCrgen\\\xF0\x9F\x98\x80";
    const auto path = path_of_text(text);
    EXPECT_EQ(path.native(), L"C:\\Benutzer\\J\u00FCrgen\\\U0001F600");
    EXPECT_EQ(path_text(path), text);
    EXPECT_EQ(display_path(std::filesystem::path(L"C:/a/b") / "c"), "C:\\a\\b\\c");
    const wchar_t lone_surrogate[] = {L'x', static_cast<wchar_t>(0xDC00), L'\0'};
    EXPECT_EQ(path_text(std::filesystem::path(lone_surrogate)), "x\xEF\xBF\xBD");
}

TEST(Win32SysError, TheSystemsTextAndItsNumber) {
    const SysError not_found = SysError::of(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(not_found.code, 2);
    EXPECT_FALSE(not_found.message.empty());
    EXPECT_EQ(not_found.message.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(not_found.text(), not_found.message + " (os error 2)");
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(SysError::last().code, 5);
    EXPECT_EQ(SysError::of(0x2A3C7F).text(), "unbekannter Systemfehler (os error 2767999)");
    EXPECT_EQ(SysError::from(std::error_code(ERROR_PATH_NOT_FOUND, std::system_category())).text(),
              SysError::of(ERROR_PATH_NOT_FOUND).text());
}

TEST(Win32FileHandle, AppendsAtTheEndAndReadsBack) {
    testing::TempDir dir;
    const auto path = dir / "log";
    auto first = FileHandle::open_append(path);
    ASSERT_TRUE(first) << first.error().text();
    auto second = FileHandle::open_append(path);
    ASSERT_TRUE(second) << second.error().text();
    // Two writers at once: each write lands at the end the file has then, whatever the other
    // wrote since.
    ASSERT_TRUE(first->write_all("one\n"));
    ASSERT_TRUE(second->write_all("two\n"));
    ASSERT_TRUE(first->write_all("three\n"));
    auto file = FileHandle::open_read(path);
    ASSERT_TRUE(file);
    // The log may be renamed while a writer holds it open.
    std::filesystem::rename(path, dir / "log.1");
    char buffer[32];
    EXPECT_EQ(file->read_some(buffer).value(), 14u);
    EXPECT_EQ(std::string(buffer, 14), "one\ntwo\nthree\n");
    EXPECT_EQ(file->read_some(buffer).value(), 0u);
}

TEST(Win32Thread, NamesAreKeptWholeAndTheStackIsTheOneAsked) {
    std::wstring seen;
    std::thread([&] {
        ASSERT_TRUE(name_current_thread("audio-session-name"));
        using GetDescription = HRESULT(WINAPI*)(HANDLE, wchar_t**);
        const auto get_description = reinterpret_cast<GetDescription>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
        ASSERT_NE(get_description, nullptr);
        wchar_t* name = nullptr;
        ASSERT_TRUE(SUCCEEDED(get_description(GetCurrentThread(), &name)));
        seen = name;
        LocalFree(name);
    }).join();
    EXPECT_EQ(seen, L"audio-session-name");

    constexpr std::size_t STACK = 8 * std::size_t{1024} * 1024;
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    ASSERT_TRUE(run_on_thread_with_stack(STACK, [&] { GetCurrentThreadStackLimits(&low, &high); }));
    EXPECT_GE(high - low, STACK);
}

TEST(Win32ProcessTable, ListsAChildUnderThisProcess) {
    auto child = spawn(testing::probe({"hang"}));
    ASSERT_TRUE(child) << child.error().text();
    const ParentTable table = SystemProcessTable().parents();
    ASSERT_TRUE(table.contains(child->id()));
    EXPECT_EQ(table.at(child->id()), own_process_id());
    EXPECT_EQ(own_process_id(), GetCurrentProcessId());
    ASSERT_TRUE(child->terminate(1));
    (void)child->wait();
}

TEST(Win32Executable, IsThisTestProgram) {
    const auto executable = current_executable();
    ASSERT_TRUE(executable);
    EXPECT_EQ(executable->filename(), "platform_win32_test.exe");
    EXPECT_TRUE(std::filesystem::is_regular_file(*executable));
}

std::string hex(const Sha256::Digest& digest) {
    std::string out;
    for (const auto byte : digest) {
        out += "0123456789abcdef"[byte >> 4];
        out += "0123456789abcdef"[byte & 15];
    }
    return out;
}

TEST(Win32Sha256, TheSystemsDigestInPieces) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {{"abc"}, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {{"a", "", "bc"}, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    };
    for (const auto& [pieces, digest] : cases) {
        Sha256 hash;
        for (const auto& piece : pieces) {
            ASSERT_TRUE(hash.update(piece));
        }
        const auto result = hash.finish();
        ASSERT_TRUE(result);
        EXPECT_EQ(hex(*result), digest);
    }
}

}  // namespace
}  // namespace korvane
