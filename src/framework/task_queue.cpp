#include "framework/task_queue.hpp"

namespace korvane::framework {

bool TaskQueue::post(std::function<void()> task, const Wake& wake) {
    std::lock_guard lock(mutex_);
    if (closed_) {
        return false;
    }
    tasks_.push_back(std::move(task));
    if (!woken_) {
        woken_ = wake();
    }
    return true;
}

void TaskQueue::wake_for_waiting(const Wake& wake) {
    std::lock_guard lock(mutex_);
    if (!woken_ && !closed_ && !tasks_.empty()) {
        woken_ = wake();
    }
}

void TaskQueue::run(const std::function<void()>& taken) {
    {
        std::lock_guard lock(mutex_);
        woken_ = false;
        if (taken) {
            taken();
        }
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

void TaskQueue::close() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(tasks_);
    }
    // Outside the lock: a dropped task's captures may wake a thread that waits for it.
    dropped.clear();
}

}  // namespace korvane::framework
