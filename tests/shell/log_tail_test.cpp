// The end of connector.log: the last forty lines, line endings, and where reading stops.

#include "shell/log_tail.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace korvane {
namespace {

using testing::TempDir;

// "line 1\n" ... "line N\n"
std::string numbered(int from, int to, std::string_view ending = "\n") {
    std::string text;
    for (int i = from; i <= to; ++i) {
        text += fmt::format("line {}{}", i, ending);
    }
    return text;
}

std::vector<std::string> numbered_lines(int from, int to) {
    std::vector<std::string> lines;
    for (int i = from; i <= to; ++i) {
        lines.push_back(fmt::format("line {}", i));
    }
    return lines;
}

TEST(ReadLogTail, TheLastFortyLinesInFileOrder) {
    // A line far longer than the read buffer, so that lines cross its edges.
    const std::string long_line(3 * 8192 + 17, 'x');
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"ten lines", numbered(1, 10), numbered_lines(1, 10)},
        {"a thousand lines", numbered(1, 1000), numbered_lines(961, 1000)},
        {"exactly forty", numbered(1, 40), numbered_lines(1, 40)},
        {"CR LF endings", numbered(1, 3, "\r\n"), numbered_lines(1, 3)},
        {"only one CR goes", "a\r\r\nb\n", {"a\r", "b"}},
        {"last line without a line feed", "a\nb", {"a", "b"}},
        {"a CR at the very end stays", "a\nb\r", {"a", "b\r"}},
        {"empty lines count", "a\n\n\nb\n", {"a", "", "", "b"}},
        {"empty file", "", {}},
        {"lines longer than the buffer", "a\n" + long_line + "\nb\n", {"a", long_line, "b"}},
        {"UTF-8 lines are kept",
         "gr\xC3\xBC\xC3\x9F"
         "e\n\xE2\x9C\x93\n",
         {"gr\xC3\xBC\xC3\x9F"
          "e",
          "\xE2\x9C\x93"}},
        {"reading stops at the first line that is not UTF-8",
         numbered(1, 4) + "line \xFF 5\n" + numbered(6, 100), numbered_lines(1, 4)},
        {"a truncated sequence at the end of a line", "a\nb\xC3\nc\n", {"a"}},
        {"a bad last line without a line feed", "a\nb\xC3", {"a"}},
        {"bad bytes far into a long line", numbered(1, 2) + long_line + "\xC0\xAF\n",
         numbered_lines(1, 2)},
    };
    for (const Case& c : cases) {
        TempDir dir;
        { std::ofstream(dir / "connector.log", std::ios::binary) << c.text; }
        EXPECT_EQ(read_log_tail(dir / "connector.log"), c.expected) << c.name;
    }
}

TEST(ReadLogTail, NothingWhenTheFileCannotBeOpened) {
    TempDir dir;
    EXPECT_TRUE(read_log_tail(dir / "missing.log").empty());
    // A folder opens on Linux but cannot be read.
    std::filesystem::create_directories(dir / "folder.log");
    EXPECT_TRUE(read_log_tail(dir / "folder.log").empty());
}

}  // namespace
}  // namespace korvane
