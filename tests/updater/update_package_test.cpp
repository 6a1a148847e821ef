// Packages made by the real tar.
#include "updater/update_package.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_or_give_up.hpp"
#include "support/temp_dir.hpp"
#include "support/update_release.hpp"

namespace korvane {
namespace {
namespace fs = std::filesystem;
using testing::make_package;
using testing::read_text;
using testing::run_or_give_up;
using testing::TempDir;
using testing::write_text;

class UpdatePackage : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path content = dir / "content";

    void SetUp() override {
        write_text(content / "korvane-desktop", "#!/bin/sh\necho new\n");
        ::chmod((content / "korvane-desktop").c_str(), 0755);
        write_text(content / "resources/connector/manifest.json", "{}\n");
        write_text(content / "resources/big.bin", std::string(70000, '\x7f'));
    }

    std::string tar(const std::vector<std::string>& args) {
        std::vector<std::string> all{"--format=ustar", "-C", content.string(), "-cf",
                                     (dir / "p.tar").string()};
        all.insert(all.end(), args.begin(), args.end());
        run_or_give_up(Command{.program = "tar", .args = all});
        return read_text(dir / "p.tar");
    }
};

TEST_F(UpdatePackage, ReadsFilesWithTheirModes) {
    for (const std::vector<std::string>& names :
         {std::vector<std::string>{"korvane-desktop", "resources"}, {"."}}) {
        const auto files = read_update_package(tar(names));
        ASSERT_TRUE(files) << files.error();
        std::vector<std::string> paths;
        for (const PackageFile& file : *files) {
            paths.push_back(file.path.string());
            EXPECT_EQ(file.content, read_text(content / file.path)) << file.path;
            EXPECT_EQ(file.mode, file.path == "korvane-desktop" ? 0755u : 0644u) << file.path;
        }
        std::sort(paths.begin(), paths.end());
        EXPECT_EQ(paths, (std::vector<std::string>{"korvane-desktop", "resources/big.bin",
                                                   "resources/connector/manifest.json"}));
    }
}

TEST_F(UpdatePackage, RefusesWhatCannotBeInstalledSafely) {
    fs::create_symlink("/etc/passwd", content / "link");
    const std::string good = tar({"korvane-desktop"});
    std::string bad_sum = good;
    bad_sum[0] = 'K';
    struct Case {
        std::string name;
        std::string archive;
        std::string why;
    };
    const Case cases[] = {
        {"a link", tar({"korvane-desktop", "link"}), "\"link\" ist keine gewoehnliche Datei"},
        {"a way up", tar({"--transform=s,^,../,", "korvane-desktop"}),
         "Pfad \"../korvane-desktop\" ist nicht erlaubt"},
        {"an absolute path", tar({"--absolute-names", (content / "korvane-desktop").string()}),
         "Pfad \"" + (content / "korvane-desktop").string() + "\" ist nicht relativ"},
        {"twice the same file", tar({"--hard-dereference", "korvane-desktop", "./korvane-desktop"}),
         "\"korvane-desktop\" kommt doppelt vor"},
        {"a changed header", bad_sum, "Pruefsumme eines Eintrags falsch"},
        {"cut short", good.substr(0, 700), "das Archiv endet mitten in einem Eintrag"},
        {"no end marker", good.substr(0, 1024), "das Archiv endet mitten in einem Eintrag"},
        {"only the end marker", std::string(1024, '\0'), "das Archiv ist leer"},
        {"not an archive", "korvane", "das Archiv endet mitten in einem Eintrag"},
    };
    for (const Case& c : cases) {
        const auto files = read_update_package(c.archive);
        ASSERT_FALSE(files) << c.name;
        EXPECT_EQ(files.error(), "Ungueltiges Update-Paket: " + c.why) << c.name;
    }
}

}  // namespace
}  // namespace korvane
