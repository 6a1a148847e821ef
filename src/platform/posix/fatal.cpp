#include "platform/fatal.hpp"

#include <unistd.h>

namespace korvane {

void write_fatal_line(std::string_view line) {
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace korvane
