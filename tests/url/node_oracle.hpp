#pragma once
// Runs a Node.js script as an oracle, as a real child process, over a batch of inputs: the
// inputs go to a file of JSON lines, which the script's last argument names; the script writes
// one JSON line for each.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace korvane::url::testing {

Result<std::vector<nlohmann::json>> run_node_oracle(const std::string& script,
                                                    std::vector<std::string> args,
                                                    const std::vector<nlohmann::json>& inputs);

}  // namespace korvane::url::testing
