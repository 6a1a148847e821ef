#include "platform/thread_group.hpp"

#include <algorithm>
#include <utility>

namespace korvane {

ThreadGroup::~ThreadGroup() {
    // std::jthread asks each thread to stop and joins it; they have all returned or are about
    // to, since the owner waited for them.
    std::list<Member> members;
    {
        std::lock_guard lock(mutex_);
        members.swap(members_);
    }
}

std::list<ThreadGroup::Member> ThreadGroup::take_returned() {
    std::list<Member> done;
    for (auto it = members_.begin(); it != members_.end();) {
        auto next = std::next(it);
        if (it->returned) {
            done.splice(done.end(), members_, it);
        }
        it = next;
    }
    return done;
}

bool ThreadGroup::start(Body body) {
    // Joined when this returns, outside the lock; a thread marked as returned only leaves its
    // wrapper, so these joins are short.
    std::list<Member> done;
    std::lock_guard lock(mutex_);
    if (closed_) {
        return false;
    }
    done = take_returned();
    Member& member = members_.emplace_back();
    ++running_;
    try {
        member.thread = std::jthread(
            [this, &member, body = std::move(body)](const std::stop_token& stop) mutable {
                // The body and what it holds (application handles, the connector's record) are
                // gone before the group hears of the return: a waiter that finds the group idle
                // may then release what the threads shared.
                std::exchange(body, nullptr)(stop);
                returned(member);
            });
    } catch (...) {
        members_.pop_back();
        --running_;
        throw;
    }
    return true;
}

void ThreadGroup::returned(Member& member) {
    std::lock_guard lock(mutex_);
    member.returned = true;
    if (--running_ == 0) {
        for (auto& waiter : idle_waiters_) {
            waiter.request_stop();
        }
    }
}

void ThreadGroup::request_stop() {
    std::lock_guard lock(mutex_);
    for (auto& member : members_) {
        member.thread.request_stop();
    }
}

void ThreadGroup::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    request_stop();
}

bool ThreadGroup::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

std::size_t ThreadGroup::running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

std::size_t ThreadGroup::held() const {
    std::lock_guard lock(mutex_);
    return members_.size();
}

bool ThreadGroup::wait_idle_for(Clock::Duration limit) {
    const Clock::TimePoint deadline = clock().now() + limit;
    Clock::Duration left = limit;
    // Again after each wake-up: a thread of the group may have started another as it returned.
    while (true) {
        std::stop_source idle;
        {
            std::list<Member> done;  // what has returned is joined here, as a start would
            std::lock_guard lock(mutex_);
            done = take_returned();
            if (running_ == 0) {
                return true;
            }
            if (left <= Clock::Duration::zero()) {
                return false;
            }
            idle_waiters_.push_back(idle);
        }
        (void)clock().sleep_for(left, idle.get_token());
        {
            std::lock_guard lock(mutex_);
            idle_waiters_.erase(std::ranges::find(idle_waiters_, idle));
        }
        left = deadline - clock().now();
    }
}

}  // namespace korvane
