#pragma once
// Threads owned by what starts them. Each is a std::jthread that the group holds until the
// thread has returned; the next start joins and drops the threads that have, so that a
// program that starts many short-lived threads keeps only those that still run. A stop asks
// every thread to end at its next check or pause (its stop token); closing the group at the
// program's end also refuses new threads, and the end then waits for the group within a bound.
//
// The group is destroyed from a thread outside it, once its threads have returned: a thread
// cannot join itself. Its owner outlives what it starts.

#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "platform/clock.hpp"

namespace korvane {

class ThreadGroup {
  public:
    using Body = std::function<void(const std::stop_token&)>;

    ThreadGroup() = default;
    ThreadGroup(const ThreadGroup&) = delete;
    ThreadGroup& operator=(const ThreadGroup&) = delete;
    ~ThreadGroup();

    // Runs `body` on a new thread of the group with that thread's stop token; false, and
    // nothing runs, once the group is closed. The system's refusal to start a thread comes as
    // std::system_error, as from std::thread.
    bool start(Body body);

    // Asks every thread of the group to stop; threads started later are not affected.
    void request_stop();

    // The program's end: every thread is asked to stop and no thread starts any more.
    void close();
    bool closed() const;

    // How many threads of the group have not returned from their body yet.
    std::size_t running() const;
    // How many threads the group holds: those running and those returned since the last start.
    std::size_t held() const;

    // Waits, sleeping on the clock for `limit` at most, for every thread of the group to return
    // from its body, and joins those that have; true when none runs.
    bool wait_idle_for(Clock::Duration limit);

  private:
    struct Member {
        std::jthread thread;
        bool returned = false;
    };

    void returned(Member& member);
    // Under the lock: the members whose thread has returned, out of the group.
    std::list<Member> take_returned();

    mutable std::mutex mutex_;
    std::list<Member> members_;  // a list: each thread keeps a reference to its own entry
    std::size_t running_ = 0;
    bool closed_ = false;
    // One per pending wait_idle_until, requested when the last body returns.
    std::vector<std::stop_source> idle_waiters_;
};

}  // namespace korvane
