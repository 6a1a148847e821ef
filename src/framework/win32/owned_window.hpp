#pragma once
// Windows whose messages go to a C++ object: the object is CreateWindowExW's last argument,
// kept in the window's user data from WM_NCCREATE on, and its
// on_message(window, message, wparam, lparam) answers every message that arrives after that.

#include <windows.h>

namespace korvane::framework::win32 {

template <class Owner>
LRESULT CALLBACK owned_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (owner == nullptr) {
        return DefWindowProcW(window, message, wparam, lparam);
    }
    return owner->on_message(window, message, wparam, lparam);
}

// Registers the class (once per process and class) and makes a window of it for `owner`.
template <class Owner>
HWND create_owned_window(Owner& owner, const wchar_t* class_name, const wchar_t* title, DWORD style,
                         HWND parent) {
    static const ATOM registered = [class_name] {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof window_class;
        window_class.lpfnWndProc = &owned_window_procedure<Owner>;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
        window_class.lpszClassName = class_name;
        return RegisterClassExW(&window_class);
    }();
    if (registered == 0) {
        return nullptr;
    }
    return CreateWindowExW(0, class_name, title, style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, parent, nullptr, GetModuleHandleW(nullptr), &owner);
}

}  // namespace korvane::framework::win32
