#pragma once
// Work for the main thread from any thread, in the framework's task queue: a message-only
// window of the main thread receives the one message posted for the waiting tasks and runs
// them. One message at a time stands for the whole queue, so the system's limit of posted
// messages per thread (10,000 on Windows, none under Wine) is never reached, and tasks still
// run while a modal loop (a menu, a window being dragged) dispatches the thread's messages.

#include <windows.h>

#include <atomic>
#include <functional>

#include "framework/task_queue.hpp"
#include "framework/win32/owned_window.hpp"

namespace korvane::framework::win32 {

class MainQueue {
  public:
    MainQueue() = default;
    MainQueue(const MainQueue&) = delete;
    MainQueue& operator=(const MainQueue&) = delete;
    ~MainQueue();

    // On the main thread, before its loop: makes the window; tasks posted before run then.
    // False when the window cannot be made.
    bool open();
    // Any thread. False once the queue was closed.
    bool post(std::function<void()> task);
    // Refuses new tasks from now on; the task that is running finishes, the rest are dropped.
    void close() { tasks_.close(); }

  private:
    friend LRESULT CALLBACK owned_window_procedure<MainQueue>(HWND, UINT, WPARAM, LPARAM);
    LRESULT handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    // Posts the message for the tasks; false until the window is made, or when the system
    // refuses the post.
    bool wake();

    TaskQueue tasks_;
    std::atomic<HWND> window_{nullptr};
};

}  // namespace korvane::framework::win32
