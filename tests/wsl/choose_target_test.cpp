#include <gtest/gtest.h>

#include "config_store/config_file.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "wsl/wsl_target.hpp"

namespace korvane {
namespace {

class ChooseTargetTest : public ::testing::Test {
  protected:
    void SetUp() override { env.set("KORVANE_HOME", dir.path().string()); }
    void configure(std::optional<std::string> distro, std::optional<std::string> user) {
        ConnectorConfig config;
        config.distro = std::move(distro);
        config.distro_user = std::move(user);
        ASSERT_TRUE(save_config(config));
    }
    testing::TempDir dir;
    testing::ScopedEnv env;
};

const std::string LISTING = "Ubuntu\r\n  \r\n Debian \r\n\r\n";

TEST(Listing, NamesAreTheTrimmedNonEmptyLines) {
    EXPECT_EQ(listed_distro_names(LISTING), (std::vector<std::string>{"Ubuntu", "Debian"}));
    EXPECT_EQ(listed_distro_names(""), std::vector<std::string>{});
    EXPECT_EQ(listed_distro_names("\r\n \n"), std::vector<std::string>{});
    EXPECT_TRUE(is_distro_listed(LISTING, "Debian"));
    EXPECT_FALSE(is_distro_listed(LISTING, "debian"));
    EXPECT_FALSE(is_distro_listed(LISTING, ""));
    std::size_t pos = 0;
    EXPECT_EQ(next_listed_name("a\nb", pos), "a");
    EXPECT_EQ(next_listed_name("a\nb", pos), "b");
    EXPECT_EQ(next_listed_name("a\nb", pos), std::nullopt);
}

TEST_F(ChooseTargetTest, WithoutConfiguration) {
    EXPECT_EQ(choose_wsl_target(LISTING), (WslTarget{std::nullopt, std::nullopt, false}));
    EXPECT_EQ(describe_wsl_target(*choose_wsl_target(LISTING)), "WSL-Standard");
    const auto own = choose_wsl_target("");
    EXPECT_EQ(own, (WslTarget{"korvane", "korvane", true}));
    EXPECT_EQ(describe_wsl_target(*own), "korvane als korvane");
}

TEST_F(ChooseTargetTest, ConfiguredDistributionAndUser) {
    struct Case {
        std::optional<std::string> distro, user;
        std::string listing;
        Result<WslTarget> expected;
    };
    const Case cases[] = {
        {" Debian\t", std::nullopt, LISTING, WslTarget{"Debian", std::nullopt, false}},
        {"Debian", " anna ", LISTING, WslTarget{"Debian", "anna", false}},
        {std::nullopt, "anna", LISTING, WslTarget{std::nullopt, "anna", false}},
        {"korvane", std::nullopt, "", WslTarget{"korvane", "korvane", true}},
        {"korvane", "bob", LISTING, WslTarget{"korvane", "bob", true}},
        {std::nullopt, "bob", "", WslTarget{"korvane", "bob", true}},
        // The own distribution, once created, is the only one: it stays the own target.
        {std::nullopt, std::nullopt, "korvane\r\n", WslTarget{"korvane", "korvane", true}},
        {std::nullopt, std::nullopt, "korvane\r\nUbuntu\r\n",
         WslTarget{std::nullopt, std::nullopt, false}},
        {"   ", "   ", LISTING, WslTarget{std::nullopt, std::nullopt, false}},
        {"Korvane", std::nullopt, "",
         fail("Die Distribution \"Korvane\" aus der Config gibt es auf diesem Rechner nicht "
              "(vorhanden: keine)")},
        {"Arch", std::nullopt, LISTING,
         fail("Die Distribution \"Arch\" aus der Config gibt es auf diesem Rechner nicht "
              "(vorhanden: Ubuntu, Debian)")},
    };
    for (const auto& c : cases) {
        configure(c.distro, c.user);
        EXPECT_EQ(choose_wsl_target(c.listing), c.expected)
            << c.distro.value_or("-") << " / " << c.user.value_or("-");
    }
}

TEST(DescribeWslTarget, NameAndUser) {
    EXPECT_EQ(describe_wsl_target({"Ubuntu", "anna", false}), "Ubuntu als anna");
    EXPECT_EQ(describe_wsl_target({"Ubuntu", std::nullopt, false}), "Ubuntu");
    EXPECT_EQ(describe_wsl_target({std::nullopt, "anna", false}), "WSL-Standard als anna");
}

}  // namespace
}  // namespace korvane
