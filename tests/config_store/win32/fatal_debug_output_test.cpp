// A broken invariant's reason in the debugger's output: the test starts the program as its
// debugger and reads what the program hands to OutputDebugString.

// The other Windows headers need the types of windows.h before them.
// clang-format off
#include <windows.h>
// clang-format on

#include <gtest/gtest.h>

#include <string>

#include "platform/executable.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/windows_text.hpp"

namespace korvane {
namespace {

// The debug output of the program, started as this process's debuggee, until it has ended.
std::string debug_output_of(const std::wstring& program, const std::wstring& arguments) {
    std::wstring line = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE,
                        DEBUG_ONLY_THIS_PROCESS | CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &started)) {
        ADD_FAILURE() << "not started: " << GetLastError();
        return {};
    }
    std::string output;
    for (bool ended = false; !ended;) {
        DEBUG_EVENT event{};
        if (!WaitForDebugEvent(&event, 60'000)) {
            ADD_FAILURE() << "no debug event: " << GetLastError();
            TerminateProcess(started.hProcess, 1);
            break;
        }
        DWORD answer = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
            case CREATE_PROCESS_DEBUG_EVENT:
                CloseHandle(event.u.CreateProcessInfo.hFile);
                break;
            case LOAD_DLL_DEBUG_EVENT:
                CloseHandle(event.u.LoadDll.hFile);
                break;
            case OUTPUT_DEBUG_STRING_EVENT: {
                const OUTPUT_DEBUG_STRING_INFO& info = event.u.DebugString;
                const std::size_t unit = info.fUnicode ? sizeof(wchar_t) : 1;
                std::string bytes(info.nDebugStringLength * unit, '\0');
                SIZE_T read = 0;
                ReadProcessMemory(started.hProcess, info.lpDebugStringData, bytes.data(),
                                  bytes.size(), &read);
                bytes.resize(read);
                std::string text =
                    info.fUnicode
                        ? testing::utf8(std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()),
                                                     bytes.size() / sizeof(wchar_t)))
                        : bytes;
                output += text.substr(0, text.find('\0'));
                break;
            }
            case EXCEPTION_DEBUG_EVENT:
                // The first breakpoint is the debugger's; the rest are the program's own.
                if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT) {
                    answer = DBG_EXCEPTION_NOT_HANDLED;
                }
                break;
            case EXIT_PROCESS_DEBUG_EVENT:
                ended = true;
                break;
            default:
                break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, answer);
    }
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return output;
}

TEST(Win32Fatal, TheReasonGoesToTheDebuggersOutput) {
    testing::TempDir dir;
    testing::ScopedEnv env;
    env.set("KORVANE_HOME", (dir / "home").string());
    const auto program = current_executable().value().parent_path() / FATAL_PROBE_NAME;
    const std::string output = debug_output_of(program.native(), L"\"tray.png fehlt\"");
    EXPECT_NE(output.find("[desktop] interner Fehler: tray.png fehlt\n"), std::string::npos)
        << output;
}

}  // namespace
}  // namespace korvane
