/*
 * Builds and drives one GTK window that holds a WebKit view. The constructor sets up the window.
 * It then either makes the view at once or parks the view's parts in view_to_make_ until the
 * window is first shown. start, navigate and on_show send every load through the navigation guard,
 * and first_page_ holds a first load that is waiting on the view. on_destroy drops the view-side
 * objects and nulls the pointers before it calls gone_, so the destructor only destroys a window
 * that GTK still has.
 */
#include "framework/gtk/web_window.hpp"

#include <utility>

#include "framework/gtk/pixbuf.hpp"

namespace korvane::framework::gtk {

// Members are initialised in their declared order, and window_ comes last of these.
WebWindow::WebWindow(const WindowSpec& wanted, ContextFor context, BackendEvents& events,
                     RunOnMain run_on_main, std::function<void(const std::string&)> gone)
    : label_(wanted.settings.label),
      events_(events),
      gone_(std::move(gone)),
      window_(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL))) {
    const WindowSettings& settings = wanted.settings;
    gtk_window_set_title(window_, settings.title.c_str());
    gtk_window_set_resizable(window_, settings.resizable ? TRUE : FALSE);
    if (settings.icon) {
        gtk_window_set_icon(window_, to_pixbuf(*settings.icon).get());
    }
    // A saved geometry wins over both inner_size and centering; centering is applied only when
    // there is no geometry.
    if (wanted.geometry) {
        gtk_window_move(window_, wanted.geometry->x, wanted.geometry->y);
        gtk_window_set_default_size(window_, static_cast<int>(wanted.geometry->width),
                                    static_cast<int>(wanted.geometry->height));
    } else {
        gtk_window_set_default_size(window_, static_cast<int>(settings.inner_size.width),
                                    static_cast<int>(settings.inner_size.height));
        if (settings.centered) {
            gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
        }
    }
    // Every handler is passed this, which lets the destructor remove all of them with a single
    // disconnect by data.
    g_signal_connect(window_, "delete-event", G_CALLBACK(&WebWindow::on_delete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(&WebWindow::on_destroy), this);
    g_signal_connect(window_, "show", G_CALLBACK(&WebWindow::on_show), this);

    // The context is carried as a function, not as a context, so no web context is requested until
    // make_view calls it.
    ViewParts parts{.page_script = wanted.page_script,
                    .min_size = settings.min_inner_size,
                    .file_drop_enabled = settings.file_drop_enabled,
                    .context = std::move(context),
                    .run_on_main = std::move(run_on_main)};
    // A visible window ignores load_when_shown. A hidden one that loads when shown returns here
    // without a view, so guard_ and bridge_ stay null until on_show or navigate makes them.
    if (settings.load_when_shown && !settings.visible) {
        view_to_make_ = std::move(parts);
        return;
    }
    // The view is made before the show. The show fires on_show, which finds nothing to do because
    // view_to_make_ is empty and start has not yet set first_page_.
    make_view(std::move(parts));
    if (settings.visible) {
        gtk_widget_show(GTK_WIDGET(window_));
    }
}

void WebWindow::make_view(ViewParts parts) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // This is the only place where the window's web context is requested.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", parts.context(),
                                         "user-content-manager", content, nullptr));
    g_object_unref(content);  // the web view holds it
    if (parts.min_size) {
        gtk_widget_set_size_request(GTK_WIDGET(view_), static_cast<int>(parts.min_size->width),
                                    static_cast<int>(parts.min_size->height));
    }
    // Turning off file drop works by removing the view as a drag destination.
    if (!parts.file_drop_enabled) {
        gtk_drag_dest_unset(GTK_WIDGET(view_));
    }
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

    // Both the bridge's and the guard's callbacks capture this, which is why the destructor and
    // on_destroy reset them before anything else.
    bridge_ = std::make_unique<PageBridge>(
        view_, parts.page_script,
        [this](std::string_view page_address, std::string_view request,
               std::function<void(std::string)> reply) {
            events_.page_message(label_, page_address, request, std::move(reply));
        },
        std::move(parts.run_on_main));
    // The guard loads a page only when navigation_requested allows it, and it passes requests for
    // new windows on under this window's label.
    guard_ = std::make_unique<NavigationGuard>(
        view_,
        [this](const url::Url& address) { return events_.navigation_requested(label_, address); },
        [this](const url::Url& address) { events_.new_window_requested(label_, address); });
    g_signal_connect(view_, "authenticate", G_CALLBACK(&WebWindow::on_authenticate), this);
    gtk_widget_show(GTK_WIDGET(view_));
}

WebWindow::~WebWindow() {
    // Guard and bridge go first, while view_ is still alive. The handlers are disconnected before
    // gtk_widget_destroy, so on_destroy and gone_ do not run for an object that is already being
    // destroyed.
    guard_.reset();
    bridge_.reset();
    // window_ is null once on_destroy has run; GTK has then already destroyed the window and the
    // view, and nothing is left to do.
    if (window_ != nullptr) {
        if (view_ != nullptr) {
            g_signal_handlers_disconnect_by_data(view_, this);
        }
        g_signal_handlers_disconnect_by_data(window_, this);
        gtk_widget_destroy(GTK_WIDGET(window_));
    }
}

// An address that does not parse means no load at all. A window whose view is still parked has no
// guard_, so its address is stored and loaded by on_show.
void WebWindow::start(const WindowSettings& settings) {
    auto address = url::parse(settings.url.address());
    if (!address) {
        return;
    }
    if (view_to_make_) {
        first_page_ = std::move(*address);
    } else {
        guard_->load(*address);
    }
}

// This fires the destroy signal, so on_destroy runs and gone_ may delete this object before the
// call returns.
void WebWindow::destroy() {
    gtk_widget_destroy(GTK_WIDGET(window_));
}

void WebWindow::hide() {
    gtk_widget_hide(GTK_WIDGET(window_));
}

void WebWindow::show() {
    gtk_widget_show(GTK_WIDGET(window_));
}

void WebWindow::unminimize() {
    gtk_window_deiconify(window_);
}

void WebWindow::minimize() {
    gtk_window_iconify(window_);
}

void WebWindow::toggle_maximize() {
    if (gtk_window_is_maximized(window_)) {
        gtk_window_unmaximize(window_);
    } else {
        gtk_window_maximize(window_);
    }
}

bool WebWindow::is_maximized() const {
    return gtk_window_is_maximized(window_) != FALSE;
}

void WebWindow::start_dragging() {
    // A page asks after its own mouse-down, whose GTK event is long gone: start from where
    // the pointer is now, with the primary button.
    GdkDevice* pointer = gdk_seat_get_pointer(
        gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window_))));
    // These are screen coordinates of the pointer, which begin_move_drag expects together with
    // button 1.
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window_, 1, x, y, GDK_CURRENT_TIME);
}

void WebWindow::set_focus() {
    gtk_window_present(window_);
}

std::string WebWindow::current_url() const {
    // Gives about:blank before the view is made, after destruction, and while WebKit has no URI
    // yet.
    const char* address = view_ != nullptr ? webkit_web_view_get_uri(view_) : nullptr;
    return address != nullptr ? address : "about:blank";
}

void WebWindow::navigate(const url::Url& address) {
    // Navigating a window whose view is parked makes the view now without showing the window, so
    // that guard_ exists for the load.
    if (view_to_make_) {
        make_view(*std::exchange(view_to_make_, std::nullopt));
    }
    first_page_.reset();  // what the program asks for comes instead
    guard_->load(address);
}

WindowGeometry WebWindow::geometry() const {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    gtk_window_get_position(window_, &x, &y);
    gtk_window_get_size(window_, &width, &height);
    // GTK's int size is cast to the unsigned width and height of WindowGeometry.
    return WindowGeometry{.x = x,
                          .y = y,
                          .width = static_cast<std::uint32_t>(width),
                          .height = static_cast<std::uint32_t>(height)};
}

void WebWindow::deliver_event(const std::string& event, const std::string& payload_json) {
    if (bridge_) {  // a page that never loaded listens to nothing
        bridge_->deliver_event(event, payload_json);
    }
}

gboolean WebWindow::on_delete(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    // If close_requested returns false, GTK goes on to destroy the window and on_destroy follows.
    return window.events_.close_requested(window.label_) ? TRUE : FALSE;  // TRUE keeps it
}

void WebWindow::on_destroy(GtkWidget* /*widget*/, gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    // The pointers are nulled so that a later destructor neither destroys the window a second time
    // nor disconnects handlers from a view that is gone.
    window.guard_.reset();
    window.bridge_.reset();
    window.window_ = nullptr;
    window.view_ = nullptr;
    window.gone_(window.label_);  // may delete the window: nothing of it is touched after
}

void WebWindow::on_show(GtkWidget* /*widget*/, gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    // show fires on every show, but std::exchange empties both optionals, so only the first show
    // makes the view and loads the page. The view comes first because the guard that does the load
    // is made with it.
    if (window.view_to_make_) {
        window.make_view(*std::exchange(window.view_to_make_, std::nullopt));
    }
    if (window.first_page_) {
        window.guard_->load(*std::exchange(window.first_page_, std::nullopt));
    }
}

gboolean WebWindow::on_authenticate(WebKitWebView* /*view*/, WebKitAuthenticationRequest* request,
                                    gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    // Credentials that were refused once are not given again: they would be refused forever.
    if (webkit_authentication_request_is_retry(request)) {
        return FALSE;
    }
    // A null realm becomes an empty string, and the port is narrowed to 16 bits for AuthRequest.
    const AuthRequest asked{
        .for_proxy = webkit_authentication_request_is_for_proxy(request) != FALSE,
        .host = webkit_authentication_request_get_host(request),
        .port = static_cast<std::uint16_t>(webkit_authentication_request_get_port(request)),
        .realm = webkit_authentication_request_get_realm(request) != nullptr
                     ? webkit_authentication_request_get_realm(request)
                     : "",
    };
    // An empty answer leaves the request to WebKit's default handling; a value answers it with
    // credentials kept for the session.
    const auto credentials = window.events_.authentication_requested(window.label_, asked);
    if (!credentials) {
        return FALSE;  // the web view's own handling
    }
    WebKitCredential* credential =
        webkit_credential_new(credentials->username.c_str(), credentials->password.c_str(),
                              WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION);
    webkit_authentication_request_authenticate(request, credential);
    webkit_credential_free(credential);
    // TRUE tells WebKit that the request has been handled.
    return TRUE;
}

}  // namespace korvane::framework::gtk
