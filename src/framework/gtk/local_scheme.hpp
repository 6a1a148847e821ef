#pragma once
// The framework's local scheme on a web context: every request of app://localhost/... is
// answered from the embedded table through BackendEvents::local_request, with the document's
// security policy as a header. The scheme is secure (its pages are a secure context), CORS-
// enabled (module scripts with crossorigin load), and local, so that remote pages can neither
// link to it nor navigate to it.

#include <webkit2/webkit2.h>

#include <functional>
#include <string_view>

#include "framework/embedded_assets.hpp"

namespace korvane::framework::gtk {

using LocalAnswer = std::function<LocalResponse(std::string_view path)>;

// Registers the scheme on the context; `answer` is called on the main thread and must
// outlive the context.
void serve_local_scheme(WebKitWebContext* context, const LocalAnswer& answer);

}  // namespace korvane::framework::gtk
