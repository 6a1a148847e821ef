#pragma once
// Waiting in tests for what real processes and threads do in their own time.

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace korvane::testing {

// How many times longer a wait may take than it is written with: KORVANE_TEST_WAIT_SCALE (a
// whole number, 1 when unset or unreadable). The sanitizer presets set it, since their builds
// run several times slower and a busy machine slows them further.
inline int wait_scale() {
    static const int scale = [] {
        const char* text = std::getenv("KORVANE_TEST_WAIT_SCALE");
        if (text == nullptr) {
            return 1;
        }
        try {
            const int value = std::stoi(text);
            return value >= 1 ? value : 1;
        } catch (const std::exception&) {
            return 1;
        }
    }();
    return scale;
}

// Polls (real time, every `poll`) until the condition holds; false when it still does not
// after `limit` times the wait scale.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(30),
                       std::chrono::milliseconds poll = std::chrono::milliseconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit * wait_scale();
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(poll);
    }
    return true;
}

}  // namespace korvane::testing
