// The files through which the desktop starts the program: the scheme handler and its default
// in mimeapps.list, the start-at-login entry, the icon both name, and the quoting of the
// executable in desktop entries.

#include "framework/xdg.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "config/app_context.hpp"
#include "config/local_page.hpp"
#include "framework/app_builder.hpp"
#include "framework/autostart.hpp"
#include "framework/deep_link.hpp"
#include "framework/headless/headless_backend.hpp"
#include "framework/image.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace korvane::framework {
namespace {

TEST(DesktopExecArgument, ReservedCharactersAreEscapedTwice) {
    EXPECT_EQ(desktop_exec_argument("/opt/korvane/korvane-desktop"),
              R"("/opt/korvane/korvane-desktop")");
    EXPECT_EQ(desktop_exec_argument(R"(/a b/"x"/$y/`z`/c\d)"),
              R"("/a b/\\"x\\"/\\$y/\\`z\\`/c\\\\d")");
}

class DeepLinkFiles : public ::testing::Test {
  public:
    void SetUp() override {
        env.set("HOME", dir.path().string());
        env.set("XDG_CONFIG_HOME", (dir / "config").string());
        env.set("XDG_DATA_HOME", (dir / "data").string());
    }
    template <class P = DeepLinkPlugin>
    P& plugin(std::vector<std::string> args = {"korvane-desktop"}) {
        AppBuilder builder;
        auto owned = std::make_unique<P>();
        P* raw = owned.get();
        builder.plugin(std::move(owned)).args(std::move(args));
        // Building starts the plugin with the configuration's settings; no loop is run.
        app.emplace(*builder.build(build_app_context(local_page_assets()),
                                   std::make_unique<headless::HeadlessBackend>()));
        return *raw;
    }
    testing::TempDir dir;
    testing::ScopedEnv env;
    std::optional<App> app;
};

TEST_F(DeepLinkFiles, RegisteringWritesTheHandlerAndMakesItTheDefaultKeepingOtherEntries) {
    testing::write_text(dir / "config" / "mimeapps.list",
                        "[Added Associations]\ntext/plain=editor.desktop;\n"
                        "[Default Applications]\nx-scheme-handler/korvane=old.desktop\n"
                        "text/html=browser.desktop\n");
    DeepLinkPlugin& links = plugin();
    EXPECT_EQ(links.schemes(), std::vector<std::string>{"korvane"});
    ASSERT_TRUE(links.register_scheme("korvane"));
    const std::string entry = testing::read_text(dir / "data" / "applications" /
                                                 "com.korvane.desktop-korvane-handler.desktop");
    EXPECT_NE(entry.find("MimeType=x-scheme-handler/korvane;\n"), std::string::npos);
    EXPECT_NE(entry.find(" %u\n"), std::string::npos);
    EXPECT_EQ(testing::read_text(dir / "config" / "mimeapps.list"),
              "[Added Associations]\ntext/plain=editor.desktop;\n"
              "[Default Applications]\n"
              "x-scheme-handler/korvane=com.korvane.desktop-korvane-handler.desktop\n"
              "text/html=browser.desktop\n");
}

TEST_F(DeepLinkFiles, RegisteringWithoutAListStartsOne) {
    ASSERT_TRUE(plugin().register_scheme("korvane"));
    EXPECT_EQ(testing::read_text(dir / "config" / "mimeapps.list"),
              "[Default Applications]\n"
              "x-scheme-handler/korvane=com.korvane.desktop-korvane-handler.desktop\n");
}

// Both entries name the program's icon, which is put where the desktop looks icons up by name.
TEST_F(DeepLinkFiles, TheSchemeHandlerAndTheStartAtLoginEntryNameTheProgramsIcon) {
    const std::vector<std::pair<std::string, std::function<Result<void>()>>> entries{
        {"data/applications/com.korvane.desktop-korvane-handler.desktop",
         [&] { return plugin().register_scheme("korvane"); }},
        {"config/autostart/com.korvane.desktop.desktop",
         [&] { return plugin<AutostartPlugin>().enable(); }},
    };
    const std::filesystem::path icon =
        dir / "data/icons/hicolor/128x128/apps/com.korvane.desktop.png";
    const std::string picture =
        testing::read_text(std::filesystem::path(KORVANE_SOURCE_DIR) / "icons" / "128x128.png");
    for (const auto& [entry, write] : entries) {
        SCOPED_TRACE(entry);
        std::filesystem::remove(icon);
        ASSERT_TRUE(write());
        EXPECT_NE(testing::read_text(dir / entry).find("\nIcon=com.korvane.desktop\n"),
                  std::string::npos)
            << testing::read_text(dir / entry);
        const std::string installed = testing::read_text(icon);
        EXPECT_EQ(installed, picture);
        auto image = Image::from_png(
            {reinterpret_cast<const std::uint8_t*>(installed.data()), installed.size()});
        ASSERT_TRUE(image) << image.error();
        EXPECT_EQ(image->width(), 128U);
    }
}

TEST_F(DeepLinkFiles, StartLinksAreTheArgumentsOfTheSchemeInOrder) {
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
