#pragma once
// Variables meant for the web views' processes alone (the sound server's stream properties):
// they stand in this process's environment, which the web-view toolkit hands on to the
// processes it starts; every other program this process starts gets an environment without
// them. Their names are public (web_view_env_names in platform/web_view_audio.hpp).

#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// Sets the variable in this process's environment and marks it as the web views' own. Set it
// before other threads start programs: the environment itself is shared by the whole process.
void set_web_view_env_var(std::string_view name, std::string_view value);

// This process's environment as NAME=VALUE entries, without the web views' variables: the
// environment of the programs it starts for every other purpose (spawn, the desktop's
// launchers).
std::vector<std::string> child_environment();

// The texts as the null-ended array of pointers that exec and spawn calls take (argument
// lists, environments); valid while the texts are.
std::vector<char*> exec_array(std::vector<std::string>& strings);

}  // namespace korvane
