// Reading and replacing files on every system.
#include "platform/files.hpp"

#include <gtest/gtest.h>

#include "platform/sys_error.hpp"
#include "support/temp_dir.hpp"

namespace korvane {
namespace {

// What each system answers for a missing file, a missing folder on the way to one, and a
// folder read as a file (Wine's texts are English).
struct Answer {
    int code;
    const char* text;
};
#ifdef _WIN32
constexpr Answer NO_FILE{2, "File not found. (os error 2)"};    // ERROR_FILE_NOT_FOUND
constexpr Answer NO_FOLDER{3, "Path not found. (os error 3)"};  // ERROR_PATH_NOT_FOUND
constexpr Answer A_FOLDER{5, "Access denied. (os error 5)"};    // ERROR_ACCESS_DENIED
#else
constexpr Answer NO_FILE{2, "No such file or directory (os error 2)"};  // ENOENT
constexpr Answer NO_FOLDER = NO_FILE;
constexpr Answer A_FOLDER{21, "Is a directory (os error 21)"};  // EISDIR
#endif

void expect_answer(const SysError& error, const Answer& answer) {
    EXPECT_EQ(error.code, answer.code);
    EXPECT_EQ(error.text(), answer.text);
}

TEST(ReadFile, ReadsBytesAndReportsTheSystemsErrors) {
    testing::TempDir dir;
    // Bytes as they are: no end of text at a zero byte, no line-end translation.
    testing::write_text(dir / "f", std::string("a\0\xFF\r\n", 5));
    EXPECT_EQ(read_file(dir / "f"), std::string("a\0\xFF\r\n", 5));
    expect_answer(read_file(dir / "nope").error(), NO_FILE);
    expect_answer(read_file(dir.path()).error(), A_FOLDER);
}

TEST(WritePrivateFileAtomically, ReplacesTheWholeFileAndLeavesNoTemporaryFile) {
    testing::TempDir dir;
    const auto path = dir / "config.json";
    testing::write_text(path, "old content that is longer");
    ASSERT_TRUE(write_private_file_atomically(path, "new"));
    EXPECT_EQ(testing::read_text(path), "new");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(WritePrivateFileAtomically, FailsWithTheSystemsErrorWhenTheFolderIsMissing) {
    testing::TempDir dir;
    const auto result = write_private_file_atomically(dir / "missing" / "config.json", "x");
    ASSERT_FALSE(result);
    expect_answer(result.error(), NO_FOLDER);
}

}  // namespace
}  // namespace korvane
