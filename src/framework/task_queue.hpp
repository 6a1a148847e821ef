#pragma once
// Work for a backend's main thread from any thread: the tasks wait here in order until the main
// thread runs them. The queue, not the toolkit, owns them, so that those still waiting when the
// loop ends are destroyed (and their captures released) instead of lingering in a toolkit's
// queue that is never served again. One wake-up of the main thread stands for every task that
// arrives until the main thread starts to run them.

#include <deque>
#include <functional>
#include <mutex>

namespace korvane::framework {

class TaskQueue {
  public:
    // Asks the toolkit to have the main thread call run(); false when the request could not be
    // made. Called under the queue's lock.
    using Wake = std::function<bool()>;

    TaskQueue() = default;
    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;

    // Any thread. False once the queue was closed. Wakes the main thread unless it is woken
    // already; a wake-up that could not be made is tried again with the next task.
    bool post(std::function<void()> task, const Wake& wake);
    // Wakes the main thread for tasks that wait without a wake-up (posted before the toolkit
    // could take one).
    void wake_for_waiting(const Wake& wake);
    // Main thread, once woken: runs the tasks in order until none is left or the queue is
    // closed. A task posted meanwhile wakes the main thread anew. `taken`, when given, runs
    // first under the queue's lock: the wake-up it stands for has arrived.
    void run(const std::function<void()>& taken = {});
    // Refuses new tasks from now on; the task that is running finishes, the rest are dropped.
    void close();

  private:
    std::mutex mutex_;  // guards everything below
    std::deque<std::function<void()>> tasks_;
    bool woken_ = false;  // a wake-up is on its way and run() has not started on it yet
    bool closed_ = false;
};

}  // namespace korvane::framework
