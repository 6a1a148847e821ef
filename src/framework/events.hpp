#pragma once
// The events the framework reports to the program: run events to the event loop's callback,
// window events to the window-event listeners.

#include <functional>

namespace korvane::framework {

class AppHandle;
class Window;

enum class RunEvent {
    ready,           // the loop is ready; set-up has run
    exit_requested,  // the loop was asked to end (it is not vetoed)
    exit,            // the loop has ended and the plugins' exit work has run
};

class WindowEvent {
  public:
    enum class Kind { close_requested, destroyed };

    explicit WindowEvent(Kind kind) : kind_(kind) {}
    Kind kind() const { return kind_; }
    // For close_requested: keep the window alive.
    void prevent_close() { close_prevented_ = true; }
    bool close_prevented() const { return close_prevented_; }

  private:
    Kind kind_;
    bool close_prevented_ = false;
};

using RunEventHandler = std::function<void(AppHandle&, RunEvent)>;
using WindowEventListener = std::function<void(const Window&, WindowEvent&)>;

}  // namespace korvane::framework
