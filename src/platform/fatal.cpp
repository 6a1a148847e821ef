#include "platform/fatal.hpp"

#include <atomic>
#include <cstdlib>
#include <string>

namespace korvane {
namespace {

std::atomic<FatalLog> fatal_log{nullptr};
// The log is written by the first fatal only: a second one (another thread at the same time,
// or the log's own writing failing the same way) goes straight on to the end.
std::atomic<bool> logged{false};

}  // namespace

void set_fatal_log(FatalLog log) {
    fatal_log.store(log);
}

void fatal(std::string_view reason) {
    std::string line = "[desktop] interner Fehler: ";
    line.append(reason);
    line.push_back('\n');
    write_fatal_line(line);
    if (const FatalLog log = fatal_log.load(); log != nullptr && !logged.exchange(true)) {
        line.pop_back();
        log(line);
    }
    std::abort();
}

}  // namespace korvane
