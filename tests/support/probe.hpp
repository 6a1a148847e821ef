#pragma once
// The probe program of the process tests (tests/support/probe), as a command to start.

#include <string>
#include <vector>

#include "platform/process.hpp"

namespace korvane::testing {

Command probe(std::vector<std::string> args);

}  // namespace korvane::testing
