#include "framework/win32/message_box.hpp"

#include <windows.h>

#include <string>
#include <string_view>
#include <utility>

#include "platform/thread.hpp"
#include "platform/wide.hpp"

namespace korvane::framework::win32 {

struct MessageBoxes::Shown {
    std::mutex mutex;  // guards the three below
    // The box's window while it is open.
    HWND box = nullptr;
    bool closing = false;
    bool finished = false;
    std::jthread thread;
};

namespace {

// The box of the calling thread, for the hook that sees its window made.
thread_local MessageBoxes::Shown* opening = nullptr;

// A message box is a dialog (class "#32770", often given as its atom); the thread makes other
// windows too, its buttons and the input method's.
bool is_dialog_class(LPCWSTR name) {
    if (IS_INTRESOURCE(name)) {
        return name == WC_DIALOG;
    }
    return std::wstring_view(name) == L"#32770";
}

// The hook learns the box's window as the system makes it; a box that the clean-up closed
// before it had a window is closed as soon as it has one.
LRESULT CALLBACK watch_creation(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HCBT_CREATEWND && opening != nullptr) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the message carries a pointer
        const auto* created = reinterpret_cast<CBT_CREATEWNDW*>(lparam);
        if (is_dialog_class(created->lpcs->lpszClass)) {
            // NOLINTNEXTLINE(performance-no-int-to-ptr): the message carries a pointer
            const auto box = reinterpret_cast<HWND>(wparam);
            std::lock_guard lock(opening->mutex);
            opening->box = box;
            if (opening->closing) {
                PostMessageW(box, WM_CLOSE, 0, 0);
            }
        }
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

UINT box_style(const MessageDialog& dialog) {
    UINT style = dialog.buttons == MessageButtons::ok_cancel ? MB_OKCANCEL : MB_OK;
    switch (dialog.kind) {
        case MessageKind::warning:
            style |= MB_ICONWARNING;
            break;
        case MessageKind::error:
            style |= MB_ICONERROR;
            break;
        case MessageKind::info:
            style |= MB_ICONINFORMATION;
            break;
    }
    // Without an owner window the box must not hide behind the program's windows.
    return style | MB_TOPMOST | MB_SETFOREGROUND;
}

}  // namespace

MessageBoxes::MessageBoxes(PostToMain post_to_main) : post_to_main_(std::move(post_to_main)) {}

MessageBoxes::~MessageBoxes() {
    close_all();
}

void MessageBoxes::show(const MessageDialog& dialog, std::function<void(bool)> answer) {
    forget_finished();
    auto owned = std::make_shared<Shown>();
    // The thread ends before its record goes (close_all and forget_finished wait for it).
    auto run = [this, shown = owned.get(), title = widen(dialog.title),
                text = widen(dialog.message), style = box_style(dialog),
                question = dialog.buttons == MessageButtons::ok_cancel,
                answer = std::move(answer)] {
        (void)name_current_thread("message-box");
        int pressed = 0;
        bool open = false;
        {
            std::lock_guard lock(shown->mutex);
            open = !shown->closing;
        }
        if (open) {
            opening = shown;
            HHOOK hook = SetWindowsHookExW(WH_CBT, &watch_creation, nullptr, GetCurrentThreadId());
            pressed = MessageBoxW(nullptr, text.c_str(), title.c_str(), style);
            UnhookWindowsHookEx(hook);
            opening = nullptr;
        }
        bool closed = false;
        {
            std::lock_guard lock(shown->mutex);
            shown->box = nullptr;
            shown->finished = true;
            closed = shown->closing;
        }
        if (!closed) {
            // Closed without a button, Windows answers a box with OK alone with IDOK and Wine
            // with IDCANCEL: such a box has no other answer than OK.
            (void)post_to_main_([answer, ok = !question || pressed == IDOK] { answer(ok); });
        }
    };
    std::lock_guard lock(mutex_);
    owned->thread = std::jthread(std::move(run));
    shown_.push_back(std::move(owned));
}

void MessageBoxes::close_all() {
    std::vector<std::shared_ptr<Shown>> closing;
    {
        std::lock_guard lock(mutex_);
        closing.swap(shown_);
    }
    for (const auto& shown : closing) {
        std::lock_guard lock(shown->mutex);
        shown->closing = true;
        if (shown->box != nullptr) {
            PostMessageW(shown->box, WM_CLOSE, 0, 0);
        }
    }
    // Each thread ends once its box has closed.
    for (const auto& shown : closing) {
        shown->thread.join();
    }
}

void MessageBoxes::forget_finished() {
    std::vector<std::shared_ptr<Shown>> finished;
    {
        std::lock_guard lock(mutex_);
        std::erase_if(shown_, [&](const std::shared_ptr<Shown>& shown) {
            std::lock_guard shown_lock(shown->mutex);
            if (shown->finished) {
                finished.push_back(shown);
                return true;
            }
            return false;
        });
    }
    for (const auto& shown : finished) {
        shown->thread.join();
    }
}

}  // namespace korvane::framework::win32
