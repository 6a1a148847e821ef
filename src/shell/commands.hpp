#pragma once
// The local page's commands: the program's one command handler.

#include <optional>

#include "framework/app_handle.hpp"
#include "framework/command.hpp"

namespace korvane {

// Runs the command of that exact name (no trimming, no case folding) and gives its answer;
// nothing for any other name, whose arguments are not read. An argument of the wrong type, a
// missing required one or a missing AppState fails the call before the body runs. Main thread.
std::optional<framework::CommandReply> invoke_handler(framework::AppHandle& app,
                                                      const framework::CommandCall& call);

}  // namespace korvane
