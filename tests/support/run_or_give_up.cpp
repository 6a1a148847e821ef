#include "support/run_or_give_up.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstdio>
#include <cstdlib>

namespace korvane::testing {

std::string run_or_give_up(Command command) {
    const std::string what =
        fmt::format("{} {}", command.program.string(), fmt::join(command.args, " "));
    const auto give_up = [&](const std::string& reason) {
        std::fprintf(stderr, "test set-up: %s: %s\n", what.c_str(), reason.c_str());
        std::abort();
    };
    auto output = run_to_end(std::move(command));
    if (!output) {
        give_up(output.error().text());
    }
    if (!output->status.success()) {
        give_up(fmt::format("{}: {}", output->status.text(), output->err));
    }
    return std::move(output->out);
}

}  // namespace korvane::testing
