#pragma once
// Work for the main thread from any thread: tasks wait in a queue of our own and run in order
// from one GLib source of the default main context. The queue, not GLib, owns the tasks, so
// that those still waiting when the loop ends are destroyed (and their captures released)
// instead of lingering in a context that is never iterated again.

#include <deque>
#include <functional>
#include <mutex>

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
    void close();

  private:
    static int run_pending(void* self);

    std::mutex mutex_;  // guards everything below
    std::deque<std::function<void()>> tasks_;
    unsigned source_ = 0;  // the attached source that will drain the queue, 0 for none
    bool closed_ = false;
};

}  // namespace korvane::framework::gtk
