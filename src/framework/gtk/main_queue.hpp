#pragma once
// Work for the main thread from any thread, in the framework's task queue: one GLib source of
// the default main context runs the waiting tasks.

#include <atomic>
#include <functional>

#include "framework/task_queue.hpp"

namespace korvane::framework::gtk {

class MainQueue {
  public:
    MainQueue() = default;
    MainQueue(const MainQueue&) = delete;
    MainQueue& operator=(const MainQueue&) = delete;
    ~MainQueue();

    // Any thread. False once the queue was closed.
    bool post(std::function<void()> task);
    // Refuses new tasks from now on; the task that is running finishes, the rest are dropped.
    void close() { tasks_.close(); }

  private:
    static int run_pending(void* self);

    TaskQueue tasks_;
    std::atomic<unsigned> source_{0};  // the attached source that will run the tasks, 0 for none
};

}  // namespace korvane::framework::gtk
