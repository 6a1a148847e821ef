#include "framework/gtk/main_queue.hpp"

#include <glib.h>

namespace korvane::framework::gtk {

MainQueue::~MainQueue() {
    close();
    std::lock_guard lock(mutex_);
    if (source_ != 0) {
        g_source_remove(source_);
    }
}

bool MainQueue::post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (closed_) {
        return false;
    }
    tasks_.push_back(std::move(task));
    if (source_ == 0) {
        // Default priority, not idle priority: posted work must not wait behind redraws.
        source_ = g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::run_pending, this, nullptr);
    }
    return true;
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

int MainQueue::run_pending(void* self) {
    auto& queue = *static_cast<MainQueue*>(self);
    while (true) {
        std::function<void()> task;
        {
            std::lock_guard lock(queue.mutex_);
            if (queue.tasks_.empty() || queue.closed_) {
                queue.source_ = 0;
                return G_SOURCE_REMOVE;
            }
            task = std::move(queue.tasks_.front());
            queue.tasks_.pop_front();
        }
        task();
    }
}

}  // namespace korvane::framework::gtk
