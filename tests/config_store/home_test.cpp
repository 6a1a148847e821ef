/*
 * Checks where the home folder and the two files under it are placed: a set KORVANE_HOME is used
 * unchanged, relative form and spaces included, while an empty, unreadable or absent one gives
 * .korvane under HOME.
 */
#include "config_store/home.hpp"

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"

namespace korvane {
namespace {

TEST(HomeDir, KorvaneHomeIsTakenAsItStands) {
    testing::ScopedEnv env;
    env.set("HOME", "/home/someone");
    env.set("KORVANE_HOME", "relative/ place ");
    EXPECT_EQ(home_dir(), std::filesystem::path("relative/ place "));
    EXPECT_EQ(config_path(), std::filesystem::path("relative/ place /config.json"));
    EXPECT_EQ(connector_log_path(), std::filesystem::path("relative/ place /state/connector.log"));
}

TEST(HomeDir, EmptyOrInvalidKorvaneHomeFallsBackToTheProfile) {
    testing::ScopedEnv env;
    env.set("HOME", "/home/someone");
    // The byte 0xFF never occurs in UTF-8, so the second value cannot be read as text.
    for (const char* value : {"", "bad\xFF"}) {
        env.set("KORVANE_HOME", value);
        EXPECT_EQ(home_dir(), std::filesystem::path("/home/someone/.korvane"));
    }
    env.unset("KORVANE_HOME");
    EXPECT_EQ(home_dir(), std::filesystem::path("/home/someone/.korvane"));
}

}  // namespace
}  // namespace korvane
