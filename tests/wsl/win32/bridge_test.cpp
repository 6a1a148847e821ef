// The WSL bridge on Windows, against a wsl.exe stand-in that answers from a table.
#include <gtest/gtest.h>

#include "support/wsl_standin.hpp"
#include "wsl/wsl_bridge.hpp"
#include "wsl/wsl_target.hpp"

namespace korvane {
namespace {

using Args = std::vector<std::string>;

TEST(Win32ListDistros, DecodesTheUtf16ListingOfWslExe) {
    testing::WslStandIn wsl(nlohmann::json::array({{{"args", {"--list", "--quiet"}},
                                                    {"out", "Ubuntu\r\n\r\n  Debian \r\n"},
                                                    {"utf16", true}}}));
    auto listing = list_distros();
    ASSERT_TRUE(listing) << listing.error();
    EXPECT_EQ(listed_distro_names(*listing), (Args{"Ubuntu", "Debian"}));
    ASSERT_EQ(wsl.calls().size(), 1u);
    EXPECT_EQ(wsl.calls()[0].args, (Args{"--list", "--quiet"}));
}

TEST(Win32ListDistros, AFailingListingGivesItsDecodedErrorText) {
    testing::WslStandIn wsl(nlohmann::json::array({{{"args", {"--list"}},
                                                    {"err", "Der Dienst antwortet nicht.\r\n"},
                                                    {"utf16", true},
                                                    {"exit", 1}}}));
    EXPECT_EQ(list_distros(), fail("WSL nicht bereit: Der Dienst antwortet nicht."));
}

// Each argument reaches wsl.exe as one argument, as the program gave it.
TEST(Win32RunInWsl, ArgumentsArriveUnchangedAndOutputIsUtf8) {
    testing::WslStandIn wsl(nlohmann::json::array(
        {{{"args", {"-d", "Ubuntu", "-u", "anna", "--exec"}}, {"out", "gr\xC3\xBC\xC3\x9F\n"}}}));
    const Args script{"/bin/sh", "-c", R"(cp -a "$1" "$HOME/.korvane" \ ;)", "sh",
                      "\\\\?\\C:\\Program Files\\korvane\\"};
    EXPECT_EQ(run_in_wsl({"Ubuntu", "anna", false}, std::nullopt, script), "gr\xC3\xBC\xC3\x9F\n");
    Args expected{"-d", "Ubuntu", "-u", "anna", "--exec"};
    expected.insert(expected.end(), script.begin(), script.end());
    ASSERT_EQ(wsl.calls().size(), 1u);
    EXPECT_EQ(wsl.calls()[0].args, expected);
}

TEST(Win32RunInWsl, AFailureGivesTheTrimmedErrorOutputOnly) {
    const std::pair<nlohmann::json, std::string> cases[] = {
        {{{"err", "  kaputt \r\n"}, {"exit", 1}}, "kaputt"},
        {{{"err", "Zugriff verweigert\r\n"}, {"utf16", true}, {"exit", 4294967295u}},
         "Zugriff verweigert"},
        {{{"out", "only standard output"}, {"exit", 1}}, ""},
    };
    for (const auto& [answer, text] : cases) {
        auto entry = answer;
        entry["args"] = Args{"--exec"};
        testing::WslStandIn wsl(nlohmann::json::array({entry}));
        EXPECT_EQ(run_in_wsl({}, std::nullopt, {"false"}), fail(text)) << answer.dump();
    }
}

TEST(Win32RunInWsl, AMissingWslExeIsTheSystemsError) {
    testing::TempDir root;
    testing::ScopedEnv env;
    env.set("SystemRoot", root.path().string());
    const auto result = run_in_wsl({}, std::nullopt, {"true"});
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("wsl.exe: ")) << result.error();
    EXPECT_TRUE(result.error().ends_with(" (os error 2)") ||
                result.error().ends_with(" (os error 3)"))
        << result.error();
}

}  // namespace
}  // namespace korvane
