#include "caller_loop.hpp"

#include <windows.h>

#include <memory>

namespace korvane::standin {
namespace {

constexpr UINT RUN_TASK = WM_APP;
constexpr wchar_t WINDOW_CLASS[] = L"korvane-webview2-standin";

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != RUN_TASK) {
        return DefWindowProcW(window, message, wparam, lparam);
    }
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the message carries a pointer
    auto* posted = reinterpret_cast<std::function<void()>*>(lparam);
    const std::unique_ptr<std::function<void()>> task(posted);
    (*task)();
    return 0;
}

// A message-only window of the thread: the thread's loop dispatches what is posted to it,
// which it would not do for a message posted to the thread itself.
HWND thread_window() {
    thread_local HWND window = [] {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = window_procedure;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = WINDOW_CLASS;
        RegisterClassW(&window_class);  // fails harmlessly when another thread registered it
        return CreateWindowExW(0, WINDOW_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    }();
    return window;
}

}  // namespace

void post_to_caller(std::function<void()> task) {
    auto owned = std::make_unique<std::function<void()>>(std::move(task));
    if (PostMessageW(thread_window(), RUN_TASK, 0, reinterpret_cast<LPARAM>(owned.get()))) {
        (void)owned.release();  // the window procedure takes it back
    }
}

}  // namespace korvane::standin
