#pragma once
// Native message boxes and OK/Cancel questions (MessageBoxW), each on a thread of its own.
//
// Why a thread of its own rather than the main thread: a message box's modal loop on the main
// thread would run the program's loop inside it. Tasks posted to the main thread would run
// within the dialog, two dialogs could only end in the reverse order of their opening, and the
// loop could not end while a dialog is open. On its own thread the box leaves the main loop as
// it is; its answer is posted back, and the clean-up closes what is still open and waits for
// its thread.

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/dialogs.hpp"

namespace korvane::framework::win32 {

class MessageBoxes {
  public:
    // Runs a task on the main thread (the backend's post); false once the loop has ended.
    using PostToMain = std::function<bool(std::function<void()>)>;

    explicit MessageBoxes(PostToMain post_to_main);
    MessageBoxes(const MessageBoxes&) = delete;
    MessageBoxes& operator=(const MessageBoxes&) = delete;
    // Closes what is still open.
    ~MessageBoxes();

    // Shows the dialog and returns at once; `answer` runs on the main thread with true for OK
    // (closing a question counts as Cancel; a box with OK alone answers OK however it closes).
    void show(const MessageDialog& dialog, std::function<void(bool)> answer);

    // Closes every box still open, also one that is only about to open, and waits for their
    // threads; their answers are dropped.
    void close_all();

    struct Shown;

  private:
    void forget_finished();

    PostToMain post_to_main_;
    std::mutex mutex_;  // guards shown_
    std::vector<std::shared_ptr<Shown>> shown_;
};

}  // namespace korvane::framework::win32
