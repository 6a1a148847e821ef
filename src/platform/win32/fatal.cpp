#include "platform/fatal.hpp"

#include <windows.h>

#include <cstdlib>
#include <string>

namespace korvane {

void fatal(std::string_view reason) {
    std::string line = "[desktop] interner Fehler: ";
    line.append(reason);
    line.push_back('\n');
    // Straight to the handle: no locks of the C library, works from any thread.
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()),
              &written, nullptr);
    std::abort();
}

}  // namespace korvane
