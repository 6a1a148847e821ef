#pragma once
// The session's end as the program's own request to end: Windows asks the top-level windows
// (WM_QUERYENDSESSION) and then tells them (WM_ENDSESSION); message-only windows hear neither.
// So the backend keeps one hidden top-level window for them. The session may end: the answer
// to the question is always yes, and only the session's actual end asks the program to quit,
// since another program may still veto it.

#include <windows.h>

#include <functional>

#include "framework/win32/owned_window.hpp"

namespace korvane::framework::win32 {

// The class of the window, by which a test finds it among the thread's windows.
inline constexpr wchar_t SESSION_END_CLASS[] = L"korvane-session-end";

class SessionEnd {
  public:
    // On the main thread. `ending` runs there when the session ends.
    explicit SessionEnd(std::function<void()> ending);
    SessionEnd(const SessionEnd&) = delete;
    SessionEnd& operator=(const SessionEnd&) = delete;
    ~SessionEnd();

  private:
    friend LRESULT CALLBACK owned_window_procedure<SessionEnd>(HWND, UINT, WPARAM, LPARAM);
    LRESULT handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    std::function<void()> ending_;
    HWND window_;
};

}  // namespace korvane::framework::win32
