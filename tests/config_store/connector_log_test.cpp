#include "config_store/connector_log.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "config_store/home.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace korvane {
namespace {

// The log is rotated when it is larger than this.
constexpr std::size_t FIVE_MIB = 5'242'880;  // 5 MiB

class ConnectorLogTest : public ::testing::Test {
  protected:
    void SetUp() override { env.set("KORVANE_HOME", (dir / "home").string()); }
    std::filesystem::path log() const { return dir / "home" / "state" / "connector.log"; }
    std::filesystem::path old_log() const { return dir / "home" / "state" / "connector.log.1"; }
    testing::TempDir dir;
    testing::ScopedEnv env;
};

TEST_F(ConnectorLogTest, FirstLineCreatesTheFoldersAndLinesAreWrittenUnchanged) {
    ::testing::internal::CaptureStdout();
    log_line("[distro] eins");
    log_line("");
    log_line("zwei\ndrei");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[distro] eins\n\nzwei\ndrei\n");
    EXPECT_EQ(testing::read_text(log()), "[distro] eins\n\nzwei\ndrei\n");
}

TEST_F(ConnectorLogTest, RotatesOnlyAboveTheLimitReplacingTheOldGeneration) {
    testing::write_text(old_log(), "older");
    testing::write_text(log(), std::string(FIVE_MIB, 'a'));
    log_line("x");
    EXPECT_EQ(std::filesystem::file_size(log()), FIVE_MIB + 2);
    EXPECT_EQ(testing::read_text(old_log()), "older");

    log_line("y");  // now above the limit: moved before the line is written
    EXPECT_EQ(testing::read_text(log()), "y\n");
    EXPECT_EQ(std::filesystem::file_size(old_log()), FIVE_MIB + 2);
}

TEST_F(ConnectorLogTest, AHandleOpenedBeforeARotationKeepsWritingToTheMovedFile) {
    auto early = open_connector_log();
    ASSERT_TRUE(early);
    testing::write_text(log(), std::string(FIVE_MIB + 1, 'a'));
    auto late = open_connector_log();  // rotates
    ASSERT_TRUE(late);
    ASSERT_TRUE(late->write_all("new\n"));
    ASSERT_TRUE(early->write_all("early\n"));
    EXPECT_EQ(testing::read_text(log()), "new\n");
    EXPECT_EQ(testing::read_text(old_log()), std::string(FIVE_MIB + 1, 'a') + "early\n");
}

// Writers that open a log just past the limit at the same moment rotate it once: no line of
// the rotated log or of the writers is lost.
TEST_F(ConnectorLogTest, ConcurrentAppendersRotateOnceAndLoseNoLine) {
    constexpr std::size_t WRITERS = 64;
    constexpr std::size_t LINES_EACH = 4;
    const std::string old_line = "alt\n";
    const std::size_t old_lines = FIVE_MIB / old_line.size() + 1;
    const auto count_lines = [](const std::filesystem::path& path) {
        const std::string text = testing::read_text(path);
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    };
    std::string big;
    big.reserve(old_lines * old_line.size());
    for (std::size_t i = 0; i < old_lines; ++i) {
        big += old_line;
    }
    for (int round = 0; round < 100; ++round) {
        std::filesystem::remove(old_log());
        testing::write_text(log(), big);
        std::atomic<std::size_t> ready{0};
        ::testing::internal::CaptureStdout();
        std::vector<std::thread> writers;
        writers.reserve(WRITERS);
        for (std::size_t w = 0; w < WRITERS; ++w) {
            writers.emplace_back([&, w] {
                // Spinning, not blocking, so that all of them start at the same moment.
                ++ready;
                while (ready < WRITERS) {
                    std::this_thread::yield();
                }
                for (std::size_t i = 0; i < LINES_EACH; ++i) {
                    log_line(fmt::format("writer {} line {}", w, i));
                }
            });
        }
        for (auto& writer : writers) {
            writer.join();
        }
        (void)::testing::internal::GetCapturedStdout();
        // The rotated log is the old one, whole (compared by size: reading 5 MiB each round
        // would be most of the test's time under the sanitizers), and the new one holds every
        // writer's line.
        ASSERT_EQ(std::filesystem::file_size(old_log()), big.size()) << "round " << round;
        ASSERT_EQ(count_lines(log()), WRITERS * LINES_EACH) << "round " << round;
    }
}

TEST_F(ConnectorLogTest, AnUncreatableHomeStillWritesToStandardOutput) {
    testing::write_text(dir / "blocker", "file");
    env.set("KORVANE_HOME", (dir / "blocker" / "home").string());
    auto handle = open_connector_log();
    ASSERT_FALSE(handle);
    EXPECT_EQ(handle.error().code, ENOTDIR);
    ::testing::internal::CaptureStdout();
    log_line("nur hier");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "nur hier\n");
}

}  // namespace
}  // namespace korvane
