#pragma once
// The web contexts of the windows, one per window label and kept for the whole run: a window
// made anew under a label finds that label's cookies and storage again, and windows of
// different labels share nothing, so each can have a proxy of its own. A context keeps its
// website data in the user's data and cache folders (PROGRAM/webview/LABEL) and serves the
// framework's local scheme.

#include <webkit2/webkit2.h>

#include <map>
#include <optional>
#include <string>

#include "framework/gtk/gobject_ptr.hpp"
#include "framework/gtk/local_scheme.hpp"
#include "url/url.hpp"

namespace korvane::framework::gtk {

class WebContexts {
  public:
    explicit WebContexts(LocalAnswer answer) : answer_(std::move(answer)) {}

    // The label's context, its network proxy set to `proxy` (an http or socks5 address) or,
    // without one, to the system's settings.
    WebKitWebContext* for_window(const std::string& label, const std::optional<url::Url>& proxy);

  private:
    LocalAnswer answer_;
    std::map<std::string, GObjectPtr<WebKitWebContext>, std::less<>> contexts_;
};

}  // namespace korvane::framework::gtk
