#include "platform/audio_process_table.hpp"

// The other Windows headers need the types of windows.h before them.
// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

namespace korvane {

// A Toolhelp32 snapshot of all processes.
ParentTable SystemProcessTable::parents() {
    ParentTable table;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return table;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        table.emplace(entry.th32ProcessID, entry.th32ParentProcessID);
    }
    CloseHandle(snapshot);
    return table;
}

std::uint32_t own_process_id() {
    return GetCurrentProcessId();
}

}  // namespace korvane
