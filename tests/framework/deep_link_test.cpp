// The deep-link plugin: its schemes from the configuration and the links of the start.

#include "framework/deep_link.hpp"

#include <gtest/gtest.h>

#include "config/app_context.hpp"
#include "config/local_page.hpp"
#include "framework/app_builder.hpp"
#include "framework/headless/headless_backend.hpp"

namespace korvane::framework {
namespace {

class DeepLinks : public ::testing::Test {
  public:
    DeepLinkPlugin& plugin(std::vector<std::string> args = {"korvane-desktop"}) {
        AppBuilder builder;
        auto owned = std::make_unique<DeepLinkPlugin>();
        DeepLinkPlugin* raw = owned.get();
        builder.plugin(std::move(owned)).args(std::move(args));
        // Building starts the plugin with the configuration's settings; no loop is run.
        app.emplace(*builder.build(build_app_context(local_page_assets()),
                                   std::make_unique<headless::HeadlessBackend>()));
        return *raw;
    }
    std::optional<App> app;
};

TEST_F(DeepLinks, TheSchemesAreTheConfigurations) {
    EXPECT_EQ(plugin().schemes(), std::vector<std::string>{"korvane"});
}

TEST_F(DeepLinks, StartLinksAreTheArgumentsOfTheSchemeInOrder) {
    EXPECT_EQ(*plugin().current(), std::nullopt);
    auto links = plugin({"korvane-desktop", "--x", "korvane://pair?relay=a", "https://x",
                         "KORVANE://open", "korvane://open?path=/"})
                     .current();
    ASSERT_TRUE(links && *links);
    std::vector<std::string> texts;
    for (const auto& link : **links) {
        texts.emplace_back(link.href());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"korvane://pair?relay=a", "korvane://open?path=/"}));
}

}  // namespace
}  // namespace korvane::framework
