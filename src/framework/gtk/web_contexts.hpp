#pragma once
// The web contexts of the windows, kept for the whole run. Windows with the same proxy share
// one context, and with it one network process: the program's windows differ in their pages
// and permissions, which a context does not hold, not in their website data, which pages keep
// apart by origin. Windows with another proxy need a context of their own, since the proxy is
// the context's. The first context keeps its website data in the user's data and cache folders
// (PROGRAM/webview/default), so that a window made anew, in this run or the next, finds its
// cookies and storage again; a further one, for a proxy that differs from the first's, keeps
// them in memory for the run. Every context serves the framework's local scheme.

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

    // The context of the windows whose network proxy is `proxy` (an http or socks5 address)
    // or, without one, the system's settings.
    WebKitWebContext* for_proxy(const std::optional<url::Url>& proxy);

  private:
    LocalAnswer answer_;
    // By the proxy's address as the context has it, empty for the system's settings.
    std::map<std::string, GObjectPtr<WebKitWebContext>, std::less<>> contexts_;
};

}  // namespace korvane::framework::gtk
