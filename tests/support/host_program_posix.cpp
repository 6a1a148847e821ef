#include <fmt/format.h>

#include "support/host_program.hpp"

namespace korvane::testing {

Result<std::string> run_on_host(Command command) {
    auto output = run_to_end(std::move(command));
    if (!output) {
        return fail(output.error().text());
    }
    if (!output->status.success()) {
        return fail(fmt::format("{}: {}", output->status.text(), output->err));
    }
    return std::move(output->out);
}

}  // namespace korvane::testing
