#include "framework/win32/main_queue.hpp"

#include "framework/win32/owned_window.hpp"

namespace korvane::framework::win32 {
namespace {

constexpr UINT RUN_TASKS = WM_APP + 1;

}  // namespace

MainQueue::~MainQueue() {
    close();
    if (window_ != nullptr) {
        DestroyWindow(window_);
    }
}

bool MainQueue::open() {
    HWND window = create_owned_window(*this, L"korvane-main-queue", L"", 0, HWND_MESSAGE);
    if (window == nullptr) {
        return false;
    }
    std::lock_guard lock(mutex_);
    window_ = window;
    if (!tasks_.empty()) {
        wake();
    }
    return true;
}

bool MainQueue::post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (closed_) {
        return false;
    }
    tasks_.push_back(std::move(task));
    wake();
    return true;
}

void MainQueue::wake() {
    if (woken_ || window_ == nullptr) {
        return;
    }
    // A post refused by the system leaves the tasks waiting for the next post to try again.
    woken_ = PostMessageW(window_, RUN_TASKS, 0, 0) != FALSE;
}

void MainQueue::close() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(tasks_);
    }
    // Outside the lock: a dropped task's captures may wake a thread that waits for it.
    dropped.clear();
}

LRESULT MainQueue::handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != RUN_TASKS) {
        return DefWindowProcW(window, message, wparam, lparam);
    }
    run_pending();
    return 0;
}

void MainQueue::run_pending() {
    {
        std::lock_guard lock(mutex_);
        woken_ = false;
    }
    while (true) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty() || closed_) {
                return;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

}  // namespace korvane::framework::win32
