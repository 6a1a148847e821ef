#include "platform/fatal.hpp"

#include <windows.h>

#include "platform/wide.hpp"

namespace korvane {

void write_fatal_line(std::string_view line) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()),
              &written, nullptr);
    // Seen by a debugger attached to the program, or by a viewer of the system's debug output.
    OutputDebugStringW(widen(line).c_str());
}

}  // namespace korvane
