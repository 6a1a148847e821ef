#pragma once
// One window of the program: a GTK window holding a WebKit web view, with the window's page
// bridge, its navigation guard and its answers to credential requests. A hidden window that
// loads its page when shown makes its web view then too, and only then asks for its web
// context: until then it costs WebKit nothing. Main thread only.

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
    // The web context of the window's web view, asked for when the view is made.
    using ContextFor = std::function<WebKitWebContext*()>;

    // `gone` runs once the GTK window has been destroyed, by the program or otherwise; it is
    // the last thing the window does in that signal.
    WebWindow(const WindowSpec& wanted, ContextFor context, BackendEvents& events,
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
    // What the web view is made from.
    struct ViewParts {
        std::string page_script;
        std::optional<LogicalSize> min_size;
        bool file_drop_enabled = true;
        ContextFor context;
        RunOnMain run_on_main;
    };

    void make_view(ViewParts parts);
    static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
    static void on_destroy(GtkWidget* widget, gpointer self);
    static void on_show(GtkWidget* widget, gpointer self);
    static gboolean on_authenticate(WebKitWebView* view, WebKitAuthenticationRequest* request,
                                    gpointer self);

    std::string label_;
    BackendEvents& events_;
    std::function<void(const std::string&)> gone_;
    GtkWindow* window_;              // null once GTK has destroyed it
    WebKitWebView* view_ = nullptr;  // owned by the window; null until made
    std::unique_ptr<PageBridge> bridge_;
    std::unique_ptr<NavigationGuard> guard_;
    // For a window that loads when shown: its view and its page, until it is first shown.
    std::optional<ViewParts> view_to_make_;
    std::optional<url::Url> first_page_;
};

}  // namespace korvane::framework::gtk
