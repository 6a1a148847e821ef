#include "framework/gtk/main_queue.hpp"

#include <glib.h>

namespace korvane::framework::gtk {

MainQueue::~MainQueue() {
    close();
    if (const unsigned source = source_.exchange(0); source != 0) {
        g_source_remove(source);
    }
}

bool MainQueue::post(std::function<void()> task) {
    return tasks_.post(std::move(task), [this] {
        // Default priority, not idle priority: posted work must not wait behind redraws.
        source_ = g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::run_pending, this, nullptr);
        return true;
    });
}

int MainQueue::run_pending(void* self) {
    auto& queue = *static_cast<MainQueue*>(self);
    // This source ends; a task posted while the tasks run attaches one of its own.
    queue.tasks_.run([&queue] { queue.source_ = 0; });
    return G_SOURCE_REMOVE;
}

}  // namespace korvane::framework::gtk
