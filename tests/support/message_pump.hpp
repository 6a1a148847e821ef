#pragma once
// The test thread's own message loop, for what belongs to it: windows of the code under test,
// and completions that a runtime delivers through the loop.

#include <windows.h>

#include <chrono>
#include <functional>

#include "support/eventually.hpp"

namespace korvane::testing {

// Dispatches what the thread's queue holds until it is empty.
inline void pump_messages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Runs the thread's messages until `done` holds, for at most 5 s (times the wait scale).
inline bool pump_until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5) * wait_scale();
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        pump_messages();
    }
    return true;
}

}  // namespace korvane::testing
