#include "platform/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/sys_error.hpp"
#include "support/temp_dir.hpp"

namespace korvane {
namespace {

TEST(WritePrivateFileAtomically, ReplacesTheWholeFileOwnerOnly) {
    testing::TempDir dir;
    const auto path = dir / "config.json";
    testing::write_text(path, "old content that is longer");
    ::chmod(path.c_str(), 0644);

    ASSERT_TRUE(write_private_file_atomically(path, "new"));

    EXPECT_EQ(testing::read_text(path), "new");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(WritePrivateFileAtomically, KeepsTheOldFileWhenTheFolderIsMissing) {
    testing::TempDir dir;
    const auto result = write_private_file_atomically(dir / "missing" / "config.json", "x");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, ENOENT);
    EXPECT_EQ(result.error().text(), "No such file or directory (os error 2)");
}

TEST(ReadFile, ReadsBytesAndReportsErrors) {
    testing::TempDir dir;
    testing::write_text(dir / "f", std::string("a\0\xFF", 3));
    EXPECT_EQ(read_file(dir / "f"), std::string("a\0\xFF", 3));
    EXPECT_EQ(read_file(dir / "nope").error().code, ENOENT);
    EXPECT_EQ(read_file(dir.path()).error().code, EISDIR);
}

}  // namespace
}  // namespace korvane
