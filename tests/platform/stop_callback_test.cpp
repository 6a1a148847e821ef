// The standard library's stop callbacks as this build has them. A callback destroyed while
// another thread runs it waits for that run to end; the wait must end with the run. Every
// sleep on the clock with a stop token registers such a callback, and the program's end
// requests the stops of threads that are waking up by themselves at that moment.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace korvane {
namespace {

// One thread requests the stops, so that the rounds do not wait for threads to start. It
// requests each on a copy of the source, which keeps the stop state alive until its request
// has returned.
void destroy_callbacks_while_they_run(int rounds) {
    std::mutex mutex;
    std::optional<std::stop_source> pending;  // guarded by mutex
    std::atomic<bool> finished{false};
    std::thread requester([&] {
        while (!finished) {
            std::optional<std::stop_source> taken;
            {
                std::lock_guard lock(mutex);
                taken.swap(pending);
            }
            if (taken) {
                taken->request_stop();
            } else {
                std::this_thread::yield();
            }
        }
    });
    for (int round = 0; round < rounds; ++round) {
        std::stop_source stop;
        std::atomic<bool> running{false};
        // Callbacks of many lengths, so that the run ends at every moment of the destructor's
        // wait: before it gives up spinning, while it settles down to sleep, while it sleeps.
        const int yields = round % 40;
        std::stop_callback callback(stop.get_token(), [&] {
            running = true;
            for (int i = 0; i < yields; ++i) {
                std::this_thread::yield();
            }
        });
        {
            std::lock_guard lock(mutex);
            pending = stop;
        }
        while (!running) {
            std::this_thread::yield();
        }
        // The callback is destroyed here, while the requester is still inside it.
    }
    finished = true;
    requester.join();
}

TEST(StopCallback, DestroyedWhileAnotherThreadRunsItWaitsForThatRunAndNoLonger) {
    auto done = std::async(std::launch::async, destroy_callbacks_while_they_run, 3000);
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        // A destructor waits for good: nothing can join that thread, so the program ends here.
        std::fputs("a stop callback's destructor still waits after 60 s\n", stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
}

}  // namespace
}  // namespace korvane
