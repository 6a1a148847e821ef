// A broken invariant's reason, in a program that keeps the connector log: on standard error and
// in the log, where a program without a console leaves it for the user.
#include <gtest/gtest.h>

#include "platform/executable.hpp"
#include "platform/process.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace korvane {
namespace {

TEST(Fatal, TheReasonGoesToStandardErrorAndToTheConnectorLog) {
    testing::TempDir dir;
    testing::ScopedEnv env;
    env.set("KORVANE_HOME", (dir / "home").string());
    auto result =
        run_to_end({.program = current_executable().value().parent_path() / FATAL_PROBE_NAME,
                    .args = {"state not registered: AppState"}});
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_FALSE(result->status.success()) << "the program went on";
    EXPECT_NE(result->err.find("[desktop] interner Fehler: state not registered: AppState\n"),
              std::string::npos)
        << result->err;
    EXPECT_EQ(testing::read_text(dir / "home" / "state" / "connector.log"),
              "[test] vor dem Ende\n[desktop] interner Fehler: state not registered: AppState\n");
}

}  // namespace
}  // namespace korvane
