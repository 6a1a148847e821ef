#include "framework/win32/main_queue.hpp"

namespace korvane::framework::win32 {
namespace {

constexpr UINT RUN_TASKS = WM_APP + 1;

}  // namespace

MainQueue::~MainQueue() {
    close();
    if (HWND window = window_.exchange(nullptr); window != nullptr) {
        DestroyWindow(window);
    }
}

bool MainQueue::open() {
    HWND window = create_owned_window(*this, L"korvane-main-queue", L"", 0, HWND_MESSAGE);
    if (window == nullptr) {
        return false;
    }
    window_ = window;
    tasks_.wake_for_waiting([this] { return wake(); });
    return true;
}

bool MainQueue::post(std::function<void()> task) {
    return tasks_.post(std::move(task), [this] { return wake(); });
}

bool MainQueue::wake() {
    HWND window = window_.load();
    return window != nullptr && PostMessageW(window, RUN_TASKS, 0, 0) != FALSE;
}

LRESULT MainQueue::handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != RUN_TASKS) {
        return DefWindowProcW(window, message, wparam, lparam);
    }
    tasks_.run();
    return 0;
}

}  // namespace korvane::framework::win32
