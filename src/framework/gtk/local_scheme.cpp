#include "framework/gtk/local_scheme.hpp"

#include <string>

#include "framework/gtk/gobject_ptr.hpp"
#include "framework/page_origin.hpp"
#include "url/url.hpp"

namespace korvane::framework::gtk {
namespace {

LocalResponse not_found() {
    return LocalResponse{.status = 404,
                         .mime_type = "text/plain",
                         .body = "Not Found",
                         .content_security_policy = {}};
}

void answer_request(WebKitURISchemeRequest* request, void* data) {
    const auto& answer = *static_cast<const LocalAnswer*>(data);
    // Only app://localhost is the local origin; another host under the scheme is no one's.
    auto address = url::parse(webkit_uri_scheme_request_get_uri(request));
    const LocalResponse local =
        address && address->hostname() == LOCAL_HOST && address->port().empty()
            ? answer(address->pathname())
            : not_found();

    GBytes* bytes = g_bytes_new(local.body.data(), local.body.size());
    auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);
    auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(local.body.size())));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(local.status),
                                          nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), local.mime_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // A local scheme's requests are cross-origin to WebKit even from its own pages: the
    // module scripts (crossorigin) of the local page need the grant, no one else gets it.
    soup_message_headers_append(headers, "Access-Control-Allow-Origin",
                                std::string(LOCAL_ORIGIN).c_str());
    if (!local.content_security_policy.empty()) {
        soup_message_headers_append(headers, "Content-Security-Policy",
                                    local.content_security_policy.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes them
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void serve_local_scheme(WebKitWebContext* context, const LocalAnswer& answer) {
    const std::string scheme(LOCAL_SCHEME);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), &answer_request,
                                           const_cast<LocalAnswer*>(&answer), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_local(security, scheme.c_str());
}

}  // namespace korvane::framework::gtk
