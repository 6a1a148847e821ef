#pragma once
// Running a tool a test set-up needs (curl, tar, minisign, a helper script): its standard output,
// or, when it cannot be started or fails, a message on standard error and abort, since that is
// a broken set-up and not a result.

#include <string>

#include "platform/process.hpp"

namespace korvane::testing {

std::string run_or_give_up(Command command);

}  // namespace korvane::testing
