#include "framework/gtk/navigation_guard.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "framework/page_origin.hpp"

namespace korvane::framework::gtk {
namespace {

// Schemes whose addresses a web view loads as a document, in a frame as well as on top.
bool loads_document(std::string_view scheme) {
    constexpr std::array<std::string_view, 7> DOCUMENT_SCHEMES = {
        "http", "https", "file", "data", "about", "blob", "javascript"};
    return scheme == LOCAL_SCHEME || std::find(DOCUMENT_SCHEMES.begin(), DOCUMENT_SCHEMES.end(),
                                               scheme) != DOCUMENT_SCHEMES.end();
}

const char* requested_address(WebKitPolicyDecision* decision) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

}  // namespace

NavigationGuard::NavigationGuard(WebKitWebView* view, Decide decide, NewWindow new_window)
    : view_(view), decide_(std::move(decide)), new_window_(std::move(new_window)) {
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&NavigationGuard::on_decide_policy), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(&NavigationGuard::on_load_failed), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(&NavigationGuard::on_load_changed), this);
}

NavigationGuard::~NavigationGuard() {
    g_signal_handlers_disconnect_by_data(view_, this);
}

void NavigationGuard::load(const url::Url& address) {
    const std::string text(address.href());
    if (allowed(text.c_str())) {
        webkit_web_view_load_uri(view_, text.c_str());
    }
}

bool NavigationGuard::allowed(const char* address) {
    if (address == nullptr) {
        return false;
    }
    if (!allowed_.empty() && allowed_ == address) {
        return true;
    }
    auto parsed = url::parse(address);
    // An address our parser refuses is no one's to decide about: it does not load.
    if (!parsed || !decide_(*parsed)) {
        return false;
    }
    allowed_ = address;
    return true;
}

gboolean NavigationGuard::on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                                           WebKitPolicyDecisionType type, gpointer self) {
    auto& guard = *static_cast<NavigationGuard*>(self);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
            const char* address = requested_address(decision);
            if (auto parsed = url::parse(address != nullptr ? address : "")) {
                guard.new_window_(*parsed);
            }
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            const char* address = requested_address(decision);
            const char* scheme = address != nullptr ? g_uri_peek_scheme(address) : nullptr;
            if (scheme != nullptr && loads_document(scheme)) {
                return FALSE;  // decided with the response, where the top document is known
            }
            if (guard.allowed(address)) {
                webkit_policy_decision_use(decision);
            } else {
                webkit_policy_decision_ignore(decision);
            }
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) {
                return FALSE;
            }
            const char* address =
                webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(response));
            if (!guard.allowed(address)) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            return FALSE;  // WebKit's own handling: show it, or download what it cannot show
        }
    }
    return FALSE;
}

gboolean NavigationGuard::on_load_failed(WebKitWebView* /*view*/, WebKitLoadEvent event,
                                         const char* address, GError* error, gpointer self) {
    auto& guard = *static_cast<NavigationGuard*>(self);
    const bool stopped =
        g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR,
                        WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
    // Only a navigation that failed before its document committed is still undecided.
    const bool provisional = event != WEBKIT_LOAD_COMMITTED;
    const bool keep_page = provisional && !stopped && !guard.allowed(address);
    guard.allowed_.clear();
    return keep_page ? TRUE : FALSE;  // TRUE: no error page
}

void NavigationGuard::on_load_changed(WebKitWebView* /*view*/, WebKitLoadEvent event,
                                      gpointer self) {
    if (event == WEBKIT_LOAD_COMMITTED) {
        static_cast<NavigationGuard*>(self)->allowed_.clear();
    }
}

}  // namespace korvane::framework::gtk
