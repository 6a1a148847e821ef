/*
 * Resolves the home folder and derives the config and log paths from it. Each path call resolves
 * home_dir again, so the paths follow changes to KORVANE_HOME between calls.
 */
#include "config_store/home.hpp"

#include "platform/env.hpp"
#include "platform/known_folders.hpp"
#include "platform/paths.hpp"

namespace korvane {

std::filesystem::path home_dir() {
    if (auto value = env_var("KORVANE_HOME"); value && !value->empty()) {
        return path_of_text(*value);
    }
    if (auto profile = user_profile_dir()) {
        return *profile / ".korvane";
    }
    return std::filesystem::path(".") / ".korvane";
}

std::filesystem::path config_path() {
    return home_dir() / "config.json";
}

std::filesystem::path connector_log_path() {
    return home_dir() / "state" / "connector.log";
}

}  // namespace korvane
