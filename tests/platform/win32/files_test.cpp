// The replacement of a private file on Windows, while another process reads the file.

// The other Windows headers need the types of windows.h before them.
// clang-format off
#include <windows.h>
// clang-format on

#include "platform/files.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <numeric>
#include <optional>
#include <thread>

#include "support/manual_clock.hpp"
#include "support/temp_dir.hpp"

namespace korvane {
namespace {

using namespace std::chrono_literals;

// A reader that does not share the file's deletion, as virus scanners and editors open it: a
// rename over the file is refused while it holds it.
class Reader {
  public:
    explicit Reader(const std::filesystem::path& path)
        : handle_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr)) {}
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader() { let_go(); }

    bool holds() const { return handle_ != INVALID_HANDLE_VALUE; }
    void let_go() {
        if (holds()) {
            CloseHandle(handle_);
            handle_ = INVALID_HANDLE_VALUE;
        }
    }

  private:
    HANDLE handle_;
};

std::size_t entries(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

class Win32WritePrivateFileAtomically : public ::testing::Test {
  protected:
    void SetUp() override { testing::write_text(path, "old"); }
    // A test that stopped early leaves the writer asleep on the clock: time runs then, and it
    // ends within its second.
    void TearDown() override {
        if (writer.joinable()) {
            clock->set_free_running(true);
            writer.join();
        }
    }

    // The replacement on a thread of its own, so that the test moves the clock meanwhile.
    void start_writing() {
        writer = std::thread([this] {
            auto written = write_private_file_atomically(path, "new");
            std::lock_guard lock(mutex);
            result = std::move(written);
        });
    }
    // The clock's time moves to each retry of the writer until it has given its answer.
    void advance_until_written() {
        while (!done()) {
            if (clock->wait_for_sleepers(1, 100ms)) {
                (void)clock->advance_to_next_wake();
            }
        }
        writer.join();
    }
    bool done() {
        std::lock_guard lock(mutex);
        return result.has_value();
    }

    testing::ManualClockScope clock;
    testing::TempDir dir;
    std::filesystem::path path = dir / "config.json";
    std::mutex mutex;
    std::optional<SysResult<void>> result;
    std::thread writer;
};

TEST_F(Win32WritePrivateFileAtomically, WaitsForAReaderThatLetsGoWithinASecond) {
    Reader reader(path);
    ASSERT_TRUE(reader.holds());
    start_writing();
    // The first retry's pause, then a few more while the reader still holds the file.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(clock->wait_for_sleepers(1));
        (void)clock->advance_to_next_wake();
    }
    ASSERT_TRUE(clock->wait_for_sleepers(1));
    EXPECT_FALSE(done()) << "gave up while the reader held the file";
    EXPECT_EQ(testing::read_text(path), "old");
    reader.let_go();
    advance_until_written();
    ASSERT_TRUE(*result) << result->error().text();
    EXPECT_EQ(testing::read_text(path), "new");
    EXPECT_EQ(entries(dir.path()), 1u) << "the temporary file is left";
}

TEST_F(Win32WritePrivateFileAtomically, GivesTheSystemsErrorWhenTheReaderHoldsOnPastTheSecond) {
    Reader reader(path);
    ASSERT_TRUE(reader.holds());
    start_writing();
    advance_until_written();
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error().text(), "Access denied. (os error 5)");
    const auto sleeps = clock->sleeps();
    const auto waited = std::accumulate(sleeps.begin(), sleeps.end(), Clock::Duration::zero());
    EXPECT_GE(waited, 1s);
    EXPECT_LE(waited, 1100ms);
    reader.let_go();
    EXPECT_EQ(testing::read_text(path), "old");
    EXPECT_EQ(entries(dir.path()), 1u) << "the temporary file is left";
}

}  // namespace
}  // namespace korvane
