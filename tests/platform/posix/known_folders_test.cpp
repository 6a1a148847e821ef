#include "platform/known_folders.hpp"

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"

namespace korvane {
namespace {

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
