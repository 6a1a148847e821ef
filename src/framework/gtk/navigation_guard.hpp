#pragma once
// Decides about the navigations of a web view's top document, and turns every request for a
// new window into a report that creates nothing.
//
// WebKitGTK asks about the navigations of every frame alike and does not say whether one is
// the top document's. What it does tell apart exactly is the response of the top document's
// main resource, so a navigation that loads a document (http, https, the local scheme, file,
// data, about, blob) is decided there, before anything of the new document is shown; its
// request has been sent by then. A navigation to an address that loads nothing in a web
// view (mailto:, tel:, a program's own scheme) cannot be a frame's content and is decided when
// it is asked for. A top-document navigation that fails before any response (a host that does
// not resolve) is decided when it fails, so that a denied one shows no error page and the
// window keeps its page.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "url/url.hpp"

namespace korvane::framework::gtk {

class NavigationGuard {
  public:
    // True lets the navigation go on.
    using Decide = std::function<bool(const url::Url&)>;
    using NewWindow = std::function<void(const url::Url&)>;

    NavigationGuard(WebKitWebView* view, Decide decide, NewWindow new_window);
    NavigationGuard(const NavigationGuard&) = delete;
    NavigationGuard& operator=(const NavigationGuard&) = delete;
    ~NavigationGuard();

    // The program's own load of the top document: decided now, started when allowed.
    void load(const url::Url& address);

  private:
    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, const char* address,
                                   GError* error, gpointer self);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

    // Asks about the address unless the current navigation was allowed for it already.
    bool allowed(const char* address);

    WebKitWebView* view_;
    Decide decide_;
    NewWindow new_window_;
    // The address the top document's current navigation was allowed for; empty once it has
    // committed or failed.
    std::string allowed_;
};

}  // namespace korvane::framework::gtk
