// The files through which the desktop starts the program: the scheme handler and its default
// in mimeapps.list, and the quoting of the executable in desktop entries.

#include "framework/xdg.hpp"

#include <gtest/gtest.h>

#include "config/app_context.hpp"
#include "config/local_page.hpp"
#include "framework/app_builder.hpp"
#include "framework/deep_link.hpp"
#include "framework/headless/headless_backend.hpp"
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
