#include "framework/win32/session_end.hpp"

#include "framework/win32/owned_window.hpp"

namespace korvane::framework::win32 {

SessionEnd::SessionEnd(std::function<void()> ending)
    : ending_(std::move(ending)),
      window_(create_owned_window(*this, SESSION_END_CLASS, L"", WS_POPUP, nullptr)) {}

SessionEnd::~SessionEnd() {
    if (window_ != nullptr) {
        DestroyWindow(window_);
    }
}

LRESULT SessionEnd::handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_ENDSESSION:
            if (wparam != FALSE) {
                ending_();
            }
            return 0;
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

}  // namespace korvane::framework::win32
