#pragma once
// The command bridge of one web view: the top document's start script (the transport and the
// framework's page scripts), the script-message handler with reply that receives the calls,
// and the delivery of events to the page.
//
// A call's page address is the address of the top document that the web view has committed
// (and any same-document change of it), never anything the message says: while a navigation
// is still provisional the web view already reports the new address, but the calls still come
// from the old document.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

#include "framework/gtk/gobject_ptr.hpp"
#include "framework/gtk/page_transport.hpp"

namespace korvane::framework::gtk {

// Runs the task on the main thread: at once when called there, else posted (and dropped once
// the loop has ended).
using RunOnMain = std::function<void(std::function<void()>)>;

class PageBridge {
  public:
    // Called on the main thread for each call of the top document; `reply` may be called on
    // any thread.
    using Receive = std::function<void(std::string_view page_address, std::string_view request,
                                       std::function<void(std::string reply)> reply)>;

    PageBridge(WebKitWebView* view, const std::string& page_script, Receive receive,
               RunOnMain run_on_main);
    PageBridge(const PageBridge&) = delete;
    PageBridge& operator=(const PageBridge&) = delete;
    ~PageBridge();

    // Hands the event to the top document's window.__KORVANE_DISPATCH__.
    void deliver_event(const std::string& event, const std::string& payload_json);

  private:
    static gboolean on_message(WebKitUserContentManager* content, JSCValue* message,
                               WebKitScriptMessageReply* reply, gpointer self);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static void on_uri_changed(WebKitWebView* view, GParamSpec* property, gpointer self);

    WebKitWebView* view_;
    GObjectPtr<WebKitUserContentManager> content_;
    PageTransport transport_;
    Receive receive_;
    RunOnMain run_on_main_;
    std::string page_address_ = "about:blank";
    bool provisional_ = false;  // a navigation of the top document has started, not committed
};

}  // namespace korvane::framework::gtk
