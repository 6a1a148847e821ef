#include "platform/env.hpp"

#include <gtest/gtest.h>

#include "platform/known_folders.hpp"
#include "support/scoped_env.hpp"

namespace korvane {
namespace {

TEST(EnvVar, TellsUnsetFromInvalidUnicode) {
    testing::ScopedEnv env;
    env.set("KORVANE_T_SET", "wert");
    env.set("KORVANE_T_EMPTY", "");
    env.set("KORVANE_T_BAD", "a\xFF");
    env.unset("KORVANE_T_UNSET");

    EXPECT_EQ(env_var("KORVANE_T_SET"), "wert");
    EXPECT_EQ(env_var("KORVANE_T_EMPTY"), "");
    EXPECT_EQ(env_var("KORVANE_T_BAD").error(), EnvError::not_unicode);
    EXPECT_EQ(env_var("KORVANE_T_UNSET").error(), EnvError::not_present);
}

TEST(UserProfileDir, FollowsHomeAndFallsBackToTheUserDatabase) {
    testing::ScopedEnv env;
    env.set("HOME", "/tmp/profile-of-test");
    EXPECT_EQ(user_profile_dir(), std::filesystem::path("/tmp/profile-of-test"));
    env.unset("HOME");
    const auto fallback = user_profile_dir();
    ASSERT_TRUE(fallback.has_value());
    EXPECT_TRUE(fallback->is_absolute());
}

}  // namespace
}  // namespace korvane
