// The owner-only rights of a replaced file on POSIX.
#include "platform/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.hpp"

namespace korvane {
namespace {

TEST(WritePrivateFileAtomically, GivesTheNewFileToTheOwnerOnly) {
    testing::TempDir dir;
    const auto path = dir / "config.json";
    testing::write_text(path, "old");
    ::chmod(path.c_str(), 0644);
    ASSERT_TRUE(write_private_file_atomically(path, "new"));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace korvane
