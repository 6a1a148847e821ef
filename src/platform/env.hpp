#pragma once
// Environment variables, telling an unset variable from one that is not valid Unicode.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

enum class EnvError { not_present, not_unicode };

std::expected<std::string, EnvError> env_var(std::string_view name);

// A variable meant for the web views' processes alone. It is set in this process's
// environment, which the web-view toolkit hands on to the processes it starts; every other
// program this process starts (through spawn, or a launcher given child_environment or
// web_view_env_names) gets an environment without it. Set it before other threads start
// programs: the environment itself is shared by the whole process.
void set_web_view_env_var(std::string_view name, std::string_view value);

// The names set with set_web_view_env_var so far.
std::vector<std::string> web_view_env_names();

// This process's environment as NAME=VALUE entries, without the web views' variables: the
// environment of the programs it starts for every other purpose.
std::vector<std::string> child_environment();

}  // namespace korvane
