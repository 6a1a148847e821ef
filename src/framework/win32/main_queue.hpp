#pragma once
// Work for the main thread from any thread: tasks wait in a queue of our own and run in order
// when a message-only window of the main thread receives the one message posted for them.
// One message at a time stands for the whole queue, so the system's limit of posted messages
// per thread (10,000 on Windows, none under Wine) is never reached, and tasks still run while
// a modal loop (a menu, a message box, a window being dragged) dispatches the thread's
// messages. The queue, not the system, owns the tasks: those still waiting when the loop ends
// are destroyed, and their captures released.

#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>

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
    void close();

  private:
    friend LRESULT CALLBACK owned_window_procedure<MainQueue>(HWND, UINT, WPARAM, LPARAM);
    LRESULT handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    // With the lock held: posts the message unless one is on its way.
    void wake();
    void run_pending();

    std::mutex mutex_;  // guards everything below
    std::deque<std::function<void()>> tasks_;
    HWND window_ = nullptr;
    bool woken_ = false;  // the message for the queue is posted and not yet received
    bool closed_ = false;
};

}  // namespace korvane::framework::win32
