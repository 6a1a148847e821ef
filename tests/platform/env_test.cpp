#include "platform/env.hpp"

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"

namespace korvane {
namespace {

TEST(EnvVar, TellsUnsetFromTextThatIsNoUnicode) {
    testing::ScopedEnv env;
    env.set("KORVANE_T_SET", "wert \xC3\xA4");
    env.set("KORVANE_T_EMPTY", "");
    env.set_not_unicode("KORVANE_T_BAD");
    env.unset("KORVANE_T_UNSET");

    EXPECT_EQ(env_var("KORVANE_T_SET"), "wert \xC3\xA4");
    EXPECT_EQ(env_var("KORVANE_T_EMPTY"), "");
    EXPECT_EQ(env_var("KORVANE_T_BAD").error(), EnvError::not_unicode);
    EXPECT_EQ(env_var("KORVANE_T_UNSET").error(), EnvError::not_present);
}

}  // namespace
}  // namespace korvane
