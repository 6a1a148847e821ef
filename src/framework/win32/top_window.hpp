#pragma once
// One top-level window of the program, as Win32 makes it: title, inner size in logical pixels
// (scaled by the window's DPI, which the manifest makes per monitor), icon, centring, resizing, and
// the states the framework asks for. What happens to it is handed to its handlers. Main
// thread only.

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>

#include "framework/win32/icon_image.hpp"
#include "framework/win32/owned_window.hpp"
#include "framework/window.hpp"
#include "framework/window_settings.hpp"
#include "platform/result.hpp"

namespace korvane::framework::win32 {

class TopWindow {
  public:
    struct Handlers {
        // The user asked to close it: true keeps it.
        std::function<bool()> close_requested;
        // Its client area, its state or its visibility changed (size, DPI, minimised, hidden).
        std::function<void()> placed;
        // It was shown (also the first time).
        std::function<void()> shown;
        // It is gone, however that came about; the last thing it does in its destruction.
        std::function<void()> destroyed;
    };

    static Result<std::unique_ptr<TopWindow>> create(const WindowSettings& settings,
                                                     const std::optional<WindowGeometry>& geometry,
                                                     Handlers handlers);
    TopWindow(const TopWindow&) = delete;
    TopWindow& operator=(const TopWindow&) = delete;
    // Destroys the window without telling the handlers.
    ~TopWindow();

    HWND window() const { return window_; }
    RECT client_area() const;

    void destroy();
    void hide();
    void show();
    void minimize();
    void unminimize();
    void toggle_maximize();
    bool is_maximized() const;
    // The system's move loop, as a press on the caption starts it; from the loop, so that the
    // page's call is answered first.
    void start_dragging();
    void set_focus();
    WindowGeometry geometry() const;

  private:
    friend LRESULT CALLBACK owned_window_procedure<TopWindow>(HWND, UINT, WPARAM, LPARAM);
    LRESULT handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    TopWindow(Handlers handlers, std::optional<LogicalSize> min_size)
        : handlers_(std::move(handlers)), min_size_(min_size) {}
    double scale() const;

    Handlers handlers_;
    std::optional<LogicalSize> min_size_;
    IconHandle icon_;        // the window's, from its settings; outlives the window
    HWND window_ = nullptr;  // null once destroyed
};

}  // namespace korvane::framework::win32
