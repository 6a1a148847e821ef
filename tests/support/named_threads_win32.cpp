#include "support/named_threads.hpp"

// clang-format off
#include "support/windows_text.hpp"
#include <tlhelp32.h>
// clang-format on

#include <string>

namespace korvane::testing {

std::size_t threads_named(std::string_view name) {
    // Windows 10 1607 and later; the compiler's headers do not declare it.
    using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    const auto get_description = reinterpret_cast<GetDescription>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (get_description == nullptr || snapshot == INVALID_HANDLE_VALUE) {
        return 0;
    }
    const std::wstring wanted = utf16(name);
    const DWORD process = GetCurrentProcessId();
    std::size_t count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != process) {
            continue;
        }
        HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
        if (thread == nullptr) {
            continue;
        }
        PWSTR description = nullptr;
        if (SUCCEEDED(get_description(thread, &description))) {
            count += wanted == description ? 1 : 0;
            LocalFree(description);
        }
        CloseHandle(thread);
    }
    CloseHandle(snapshot);
    return count;
}

}  // namespace korvane::testing
