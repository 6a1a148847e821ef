#pragma once
// A window that belongs to an object of ours: the object is given to CreateWindowExW as its
// parameter and kept in the window's user data from WM_NCCREATE on, and every message of the
// window goes to its `handle(HWND, UINT, WPARAM, LPARAM)`.

#include <windows.h>

namespace korvane::framework::win32 {

template <class Owner>
LRESULT CALLBACK owned_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        SetWindowLongPtrW(
            window, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
    }
    auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (owner == nullptr) {
        return DefWindowProcW(window, message, wparam, lparam);
    }
    return owner->handle(window, message, wparam, lparam);
}

// Registers the window class of the owner's windows once per process; false (with the system's
// error) when that fails.
template <class Owner>
bool register_owned_window_class(const wchar_t* name) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &owned_window_procedure<Owner>;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = name;
    return RegisterClassExW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// A window of the owner's class, registered when it is not yet, for `owner`, at the system's
// default place and size; null (with the system's error) when that fails.
template <class Owner>
HWND create_owned_window(Owner& owner, const wchar_t* class_name, const wchar_t* title, DWORD style,
                         HWND parent) {
    if (!register_owned_window_class<Owner>(class_name)) {
        return nullptr;
    }
    return CreateWindowExW(0, class_name, title, style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, parent, nullptr, GetModuleHandleW(nullptr), &owner);
}

}  // namespace korvane::framework::win32
