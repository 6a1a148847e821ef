#pragma once
// One window of the program: a GTK window holding a WebKit web view, with the window's page
// bridge, its navigation guard and its answers to credential requests. Main thread only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/backend.hpp"
#include "framework/gtk/navigation_guard.hpp"
#include "framework/gtk/page_bridge.hpp"

namespace korvane::framework::gtk {

class WebWindow {
  public:
    // `gone` runs once the GTK window has been destroyed, by the program or otherwise; it is
    // the last thing the window does in that signal.
    WebWindow(const WindowSpec& wanted, WebKitWebContext* context, BackendEvents& events,
              RunOnMain run_on_main, std::function<void(const std::string& label)> gone);
    WebWindow(const WebWindow&) = delete;
    WebWindow& operator=(const WebWindow&) = delete;
    ~WebWindow();

    // The first load, once the window is in the backend's records; for a hidden window that
    // loads when shown, when it is first shown.
    void start(const WindowSettings& settings);

    void destroy();
    void hide();
    void show();
    void unminimize();
    void minimize();
    void toggle_maximize();
    bool is_maximized() const;
    void start_dragging();
    void set_focus();
    std::string current_url() const;
    void navigate(const url::Url& address);
    WindowGeometry geometry() const;
    void deliver_event(const std::string& event, const std::string& payload_json);

  private:
    static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
    static void on_destroy(GtkWidget* widget, gpointer self);
    static void on_show(GtkWidget* widget, gpointer self);
    static gboolean on_authenticate(WebKitWebView* view, WebKitAuthenticationRequest* request,
                                    gpointer self);

    std::string label_;
    BackendEvents& events_;
    std::function<void(const std::string&)> gone_;
    GtkWindow* window_;    // null once GTK has destroyed it
    WebKitWebView* view_;  // owned by the window
    std::unique_ptr<PageBridge> bridge_;
    std::unique_ptr<NavigationGuard> guard_;
    std::optional<url::Url> first_page_;  // loads when the window is first shown
};

}  // namespace korvane::framework::gtk
