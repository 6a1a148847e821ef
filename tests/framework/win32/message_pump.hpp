#pragma once
// The test thread's own message loop, for the parts whose windows belong to it.

#include <windows.h>

namespace korvane::testing {

// Dispatches what the thread's queue holds until it is empty.
inline void pump_messages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace korvane::testing
