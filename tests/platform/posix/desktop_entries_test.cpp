// The files through which the desktop starts the program: the scheme handler and its default
// in mimeapps.list, the start-at-login entry, the icon both name, and the quoting of the
// executable in desktop entries.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "platform/autostart.hpp"
#include "platform/executable.hpp"
#include "platform/known_folders.hpp"
#include "platform/posix/xdg.hpp"
#include "platform/url_scheme.hpp"
#include "support/desktop_home.hpp"

namespace korvane {
namespace {

TEST(DesktopExecArgument, ReservedCharactersAreEscapedTwice) {
    EXPECT_EQ(desktop_exec_argument("/opt/korvane/korvane-desktop"),
              R"("/opt/korvane/korvane-desktop")");
    EXPECT_EQ(desktop_exec_argument(R"(/a b/"x"/$y/`z`/c\d)"),
              R"("/a b/\\"x\\"/\\$y/\\`z\\`/c\\\\d")");
}

class DesktopEntries : public ::testing::Test, public testing::DesktopHome {
  public:
    // The program's own 128 x 128 icon.
    const std::string picture =
        testing::read_text(std::filesystem::path(KORVANE_SOURCE_DIR) / "icons" / "128x128.png");
    DesktopApp app() const {
        return {"com.korvane.desktop",
                "korvane",
                {reinterpret_cast<const std::uint8_t*>(picture.data()), picture.size()}};
    }
};

TEST_F(DesktopEntries, RegisteringWritesTheHandlerAndMakesItTheDefaultKeepingOtherEntries) {
    testing::write_text(dir / "config" / "mimeapps.list",
                        "[Added Associations]\ntext/plain=editor.desktop;\n"
                        "[Default Applications]\nx-scheme-handler/korvane=old.desktop\n"
                        "text/html=browser.desktop\n");
    ASSERT_TRUE(register_url_scheme(app(), "korvane"));
    const std::string entry = testing::read_text(dir / "data" / "applications" /
                                                 "com.korvane.desktop-korvane-handler.desktop");
    EXPECT_NE(entry.find("MimeType=x-scheme-handler/korvane;\n"), std::string::npos);
    EXPECT_NE(entry.find("\nExec=" + desktop_exec_argument(current_executable().value()) + " %u\n"),
              std::string::npos)
        << entry;
    EXPECT_EQ(testing::read_text(dir / "config" / "mimeapps.list"),
              "[Added Associations]\ntext/plain=editor.desktop;\n"
              "[Default Applications]\n"
              "x-scheme-handler/korvane=com.korvane.desktop-korvane-handler.desktop\n"
              "text/html=browser.desktop\n");
}

TEST_F(DesktopEntries, RegisteringWithoutAListStartsOne) {
    ASSERT_TRUE(register_url_scheme(app(), "korvane"));
    EXPECT_EQ(testing::read_text(dir / "config" / "mimeapps.list"),
              "[Default Applications]\n"
              "x-scheme-handler/korvane=com.korvane.desktop-korvane-handler.desktop\n");
}

// Both entries name the program's icon, which is put where the desktop looks icons up by name.
TEST_F(DesktopEntries, TheSchemeHandlerAndTheStartAtLoginEntryNameTheProgramsIcon) {
    const std::vector<std::pair<std::string, std::function<Result<void>()>>> entries{
        {"data/applications/com.korvane.desktop-korvane-handler.desktop",
         [&] { return register_url_scheme(app(), "korvane"); }},
        {"config/autostart/com.korvane.desktop.desktop", [&] { return enable_autostart(app()); }},
    };
    const std::filesystem::path icon =
        dir / "data/icons/hicolor/128x128/apps/com.korvane.desktop.png";
    for (const auto& [entry, write] : entries) {
        SCOPED_TRACE(entry);
        std::filesystem::remove(icon);
        ASSERT_TRUE(write());
        EXPECT_NE(testing::read_text(dir / entry).find("\nIcon=com.korvane.desktop\n"),
                  std::string::npos)
            << testing::read_text(dir / entry);
        EXPECT_EQ(testing::read_text(icon), picture);
    }
}

TEST_F(DesktopEntries, StartAtLoginIsTheAutostartEntry) {
    const auto entry = dir / "config" / "autostart" / "com.korvane.desktop.desktop";
    EXPECT_EQ(autostart_enabled(app()), false);
    ASSERT_TRUE(enable_autostart(app()));
    EXPECT_EQ(autostart_enabled(app()), true);
    EXPECT_NE(testing::read_text(entry).find(
                  "\nExec=" + desktop_exec_argument(current_executable().value()) + "\n"),
              std::string::npos)
        << testing::read_text(entry);
    ASSERT_TRUE(disable_autostart(app()));
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_EQ(autostart_enabled(app()), false);
    EXPECT_TRUE(disable_autostart(app())) << "removing what is not there";
}

TEST_F(DesktopEntries, TheConfigurationFolderIsXdgConfigHomeElseDotConfig) {
    EXPECT_EQ(user_config_dir(), dir / "config");
    env.set("XDG_CONFIG_HOME", "relative/is/ignored");
    EXPECT_EQ(user_config_dir(), dir / ".config");
    env.unset("XDG_CONFIG_HOME");
    EXPECT_EQ(user_config_dir(), dir / ".config");
    env.unset("HOME");
    EXPECT_EQ(user_config_dir(), fail("XDG_CONFIG_HOME und HOME sind nicht gesetzt"));
}

}  // namespace
}  // namespace korvane
