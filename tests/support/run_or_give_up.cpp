#include "support/run_or_give_up.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstdio>
#include <cstdlib>

#include "support/host_program.hpp"

namespace korvane::testing {

std::string run_or_give_up(Command command) {
    const std::string what =
        fmt::format("{} {}", command.program.string(), fmt::join(command.args, " "));
    auto output = run_on_host(std::move(command));
    if (!output) {
        std::fprintf(stderr, "test set-up: %s: %s\n", what.c_str(), output.error().c_str());
        std::abort();
    }
    return std::move(*output);
}

}  // namespace korvane::testing
