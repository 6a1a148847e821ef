// The home folder on Windows: KORVANE_HOME, else .korvane in the known profile folder.
#include "config_store/home.hpp"

#include <gtest/gtest.h>

#include "platform/known_folders.hpp"
#include "platform/paths.hpp"
#include "support/scoped_env.hpp"

namespace korvane {
namespace {

TEST(Win32HomeDir, KorvaneHomeAsItStandsElseTheProfileFolder) {
    testing::ScopedEnv env;
    // UTF-8 input with a trailing space: home_dir must hold the same text as a wide path, and
    // display_path must turn it back into the same UTF-8 bytes.
    env.set("KORVANE_HOME", "D:\\Daten\\J\xC3\xBCrgen ");
    EXPECT_EQ(home_dir().native(), L"D:\\Daten\\J\u00FCrgen ");
    EXPECT_EQ(display_path(config_path()), "D:\\Daten\\J\xC3\xBCrgen \\config.json");
    EXPECT_EQ(display_path(connector_log_path()),
              "D:\\Daten\\J\xC3\xBCrgen \\state\\connector.log");
    // An empty value and an unset one must each fall back to .korvane in the folder that
    // user_profile_dir reports.
    for (const bool set_empty : {true, false}) {
        if (set_empty) {
            env.set("KORVANE_HOME", "");
        } else {
            env.unset("KORVANE_HOME");
        }
        EXPECT_EQ(home_dir(), user_profile_dir().value() / ".korvane");
    }
}

}  // namespace
}  // namespace korvane
