#include "platform/fatal.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace korvane {

void fatal(std::string_view reason) {
    std::string line = "[desktop] interner Fehler: ";
    line.append(reason);
    line.push_back('\n');
    // write(2) directly: no locks, no allocation after this point, works from any thread.
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
    std::abort();
}

}  // namespace korvane
