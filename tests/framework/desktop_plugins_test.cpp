// The plugins through which the desktop starts the program: deep links (its schemes from the
// configuration, the links of the start, the scheme's registration, the links handed to the
// running program) and start at login. Both hand the program's identity to the platform; on
// Linux it shows in the desktop entries.

#include <gtest/gtest.h>

#include <thread>

#include "config/app_context.hpp"
#include "config/local_page.hpp"
#include "framework/app_builder.hpp"
#include "framework/autostart.hpp"
#include "framework/deep_link.hpp"
#include "framework/headless/headless_backend.hpp"
#include "support/desktop_home.hpp"

namespace korvane::framework {
namespace {

class DesktopPlugins : public ::testing::Test, public testing::DesktopHome {
  public:
    // Building starts the plugin with the configuration's settings; no loop is run.
    template <class P = DeepLinkPlugin>
    P& plugin(std::vector<std::string> args = {"korvane-desktop"}) {
        AppBuilder builder;
        auto owned = std::make_unique<P>();
        P* raw = owned.get();
        builder.plugin(std::move(owned)).args(std::move(args));
        app.emplace(*builder.build(build_app_context(local_page_assets()),
                                   std::make_unique<headless::HeadlessBackend>()));
        return *raw;
    }
    std::optional<App> app;
};

TEST_F(DesktopPlugins, TheSchemesAreTheConfigurations) {
    EXPECT_EQ(plugin().schemes(), std::vector<std::string>{"korvane"});
}

TEST_F(DesktopPlugins, StartLinksAreTheArgumentsOfTheSchemeInOrder) {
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

// The core hands them to every plugin: the deep-link plugin passes them on to its listeners.
TEST_F(DesktopPlugins, LinksHandedToTheRunningProgramReachThePlugins) {
    struct LinkRecorder final : Plugin {
        std::string_view name() const override { return "recorder"; }
        void on_links_opened(AppHandle& /*app*/, const Json& payload) override {
            heard.push_back(payload);
        }
        std::vector<Json> heard;
    };
    auto links = std::make_unique<DeepLinkPlugin>();
    auto recorder = std::make_unique<LinkRecorder>();
    DeepLinkPlugin& deep_link = *links;
    const LinkRecorder& recorded = *recorder;
    std::vector<Json> listened;
    AppBuilder builder;
    builder.plugin(std::move(links)).plugin(std::move(recorder)).setup([&](AppHandle&) {
        deep_link.on_open_urls([&](const Json& payload) { listened.push_back(payload); });
        return Result<void>();
    });
    auto owned = std::make_unique<headless::HeadlessBackend>();
    headless::HeadlessBackend& backend = *owned;
    App built = *builder.build(build_app_context(local_page_assets()), std::move(owned));
    std::thread loop([&] { (void)built.run({}); });
    ASSERT_TRUE(backend.wait_until([](const auto& b) { return b.loop_running(); }));
    const Json payload = Json::array({"korvane://open?path=/", "korvane://pair?code=1"});
    backend.open_links(payload);
    backend.select_quit();
    loop.join();
    EXPECT_EQ(listened, std::vector<Json>{payload});
    EXPECT_EQ(recorded.heard, std::vector<Json>{payload});
}

// The entries carry the application's identifier, its name and its icon from the
// configuration.
TEST_F(DesktopPlugins, TheEntriesNameTheProgramByItsConfiguration) {
    ASSERT_TRUE(plugin().register_scheme("korvane"));
    ASSERT_TRUE(plugin<AutostartPlugin>().enable());
    for (const char* entry : {"data/applications/com.korvane.desktop-korvane-handler.desktop",
                              "config/autostart/com.korvane.desktop.desktop"}) {
        const std::string text = testing::read_text(dir / entry);
        EXPECT_NE(text.find("\nName=korvane\n"), std::string::npos) << entry << "\n" << text;
        EXPECT_NE(text.find("\nIcon=com.korvane.desktop\n"), std::string::npos) << entry << "\n"
                                                                                << text;
    }
    EXPECT_EQ(
        testing::read_text(dir / "data/icons/hicolor/128x128/apps/com.korvane.desktop.png"),
        testing::read_text(std::filesystem::path(KORVANE_SOURCE_DIR) / "icons" / "128x128.png"));
    EXPECT_EQ(plugin<AutostartPlugin>().is_enabled(), true);
}

}  // namespace
}  // namespace korvane::framework
