#pragma once
// Runs a Node.js script as an oracle, as a real child process, over a batch of inputs: the
// input lines go to a file, which the script's last argument names; the script writes one line
// for each.

#include <string>
#include <vector>

#include "platform/result.hpp"

namespace korvane::url::testing {

Result<std::vector<std::string>> run_node_oracle(const std::string& script,
                                                 std::vector<std::string> args,
                                                 const std::vector<std::string>& lines);

}  // namespace korvane::url::testing
