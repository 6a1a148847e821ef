#include "framework/win32/top_window.hpp"

#include <fmt/format.h>

#include <cmath>

#include "framework/win32/co_text.hpp"
#include "framework/win32/owned_window.hpp"
#include "platform/sys_error.hpp"
#include "platform/wide.hpp"

namespace korvane::framework::win32 {
namespace {

constexpr double LOGICAL_DPI = 96.0;

DWORD style_of(const WindowSettings& settings) {
    DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    if (!settings.resizable) {
        style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
    }
    return style;
}

int scaled(double logical, double scale) {
    return static_cast<int>(std::lround(logical * scale));
}

}  // namespace

Result<std::unique_ptr<TopWindow>> TopWindow::create(const WindowSettings& settings,
                                                     const std::optional<WindowGeometry>& geometry,
                                                     Handlers handlers) {
    std::unique_ptr<TopWindow> made(new TopWindow(std::move(handlers), settings.min_inner_size));
    const DWORD style = style_of(settings);
    HWND window = create_owned_window(*made, L"korvane-window", widen(settings.title).c_str(),
                                      style, nullptr);
    if (window == nullptr) {
        return fail(
            fmt::format("Fenster {} nicht erstellt: {}", settings.label, SysError::last().text()));
    }
    made->window_ = window;
    // A window whose icon cannot be made shows the system's: nothing else depends on it.
    if (settings.icon) {
        if (auto icon = make_icon(*settings.icon)) {
            made->icon_ = std::move(*icon);
            const auto shown = reinterpret_cast<LPARAM>(made->icon_.get());
            SendMessageW(window, WM_SETICON, ICON_BIG, shown);
            SendMessageW(window, WM_SETICON, ICON_SMALL, shown);
        }
    }
    const double scale = made->scale();
    const LogicalSize inner = geometry ? LogicalSize{static_cast<double>(geometry->width),
                                                     static_cast<double>(geometry->height)}
                                       : settings.inner_size;
    RECT outer{0, 0, scaled(inner.width, scale), scaled(inner.height, scale)};
    AdjustWindowRectExForDpi(&outer, style, FALSE, 0, GetDpiForWindow(window));
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    int x = 0;
    int y = 0;
    if (geometry) {
        x = scaled(geometry->x, scale);
        y = scaled(geometry->y, scale);
    } else if (settings.centered) {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
        const RECT& work = monitor.rcWork;
        x = work.left + (work.right - work.left - width) / 2;
        y = work.top + (work.bottom - work.top - height) / 2;
    } else {
        flags |= SWP_NOMOVE;
    }
    SetWindowPos(window, nullptr, x, y, width, height, flags);
    if (settings.visible) {
        made->show();
    }
    return made;
}

TopWindow::~TopWindow() {
    if (window_ != nullptr) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);  // its last messages go nowhere
        DestroyWindow(window_);
    }
}

double TopWindow::scale() const {
    return GetDpiForWindow(window_) / LOGICAL_DPI;
}

RECT TopWindow::client_area() const {
    RECT client{};
    GetClientRect(window_, &client);
    return client;
}

void TopWindow::destroy() {
    DestroyWindow(window_);
}

void TopWindow::hide() {
    ShowWindow(window_, SW_HIDE);
}

void TopWindow::show() {
    ShowWindow(window_, SW_SHOW);
}

void TopWindow::minimize() {
    ShowWindow(window_, SW_MINIMIZE);
}

void TopWindow::unminimize() {
    if (IsIconic(window_)) {
        ShowWindow(window_, SW_RESTORE);
    }
}

void TopWindow::toggle_maximize() {
    ShowWindow(window_, is_maximized() ? SW_RESTORE : SW_MAXIMIZE);
}

bool TopWindow::is_maximized() const {
    return IsZoomed(window_) != FALSE;
}

void TopWindow::start_dragging() {
    ReleaseCapture();
    PostMessageW(window_, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

void TopWindow::set_focus() {
    unminimize();
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
    SetFocus(window_);
}

WindowGeometry TopWindow::geometry() const {
    RECT outer{};
    GetWindowRect(window_, &outer);
    const RECT client = client_area();
    const double scale = this->scale();
    const auto logical = [scale](LONG physical) { return std::lround(physical / scale); };
    return WindowGeometry{.x = static_cast<std::int32_t>(logical(outer.left)),
                          .y = static_cast<std::int32_t>(logical(outer.top)),
                          .width = static_cast<std::uint32_t>(logical(client.right)),
                          .height = static_cast<std::uint32_t>(logical(client.bottom))};
}

LRESULT TopWindow::handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CLOSE:
            if (!handlers_.close_requested()) {
                DestroyWindow(window);
            }
            return 0;
        case WM_WINDOWPOSCHANGED: {
            // After the system's own handling (WM_SIZE, WM_MOVE), when the new state is read.
            const LRESULT handled = DefWindowProcW(window, message, wparam, lparam);
            handlers_.placed();
            return handled;
        }
        case WM_SHOWWINDOW:
            if (wparam != FALSE) {
                handlers_.shown();
            }
            break;
        case WM_GETMINMAXINFO:
            if (min_size_) {
                // NOLINTNEXTLINE(performance-no-int-to-ptr): the message carries a pointer
                auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
                RECT outer{0, 0, scaled(min_size_->width, scale()),
                           scaled(min_size_->height, scale())};
                AdjustWindowRectExForDpi(&outer,
                                         static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)),
                                         FALSE, 0, GetDpiForWindow(window));
                limits->ptMinTrackSize = {outer.right - outer.left, outer.bottom - outer.top};
                return 0;
            }
            break;
        case WM_DPICHANGED: {
            // NOLINTNEXTLINE(performance-no-int-to-ptr): the message carries a pointer
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(window, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_DESTROY:
            // Nothing of this object is touched after the handler: it may delete it.
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            window_ = nullptr;
            {
                const auto destroyed = std::move(handlers_.destroyed);
                destroyed();
            }
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace korvane::framework::win32
