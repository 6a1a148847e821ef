#include "platform/known_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "platform/env.hpp"
#include "platform/posix/xdg.hpp"

namespace korvane {

std::optional<std::filesystem::path> user_profile_dir() {
    if (auto home = env_var("HOME"); home && !home->empty()) {
        return std::filesystem::path(*home);
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
        return std::filesystem::path(found->pw_dir);
    }
    return std::nullopt;
}

Result<std::filesystem::path> user_config_dir() {
    return xdg_config_home();
}

}  // namespace korvane
