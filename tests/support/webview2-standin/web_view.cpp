/*
 * Plays one web view. The test drives page events (navigation starts, web messages, resource
 * requests, new windows, authentication) through the live web view at an index, and the caller's
 * calls land in the record under that web view's entry. Each event builds its args, raises the
 * matching handlers, then records the outcome; deferrable events record "deferred" and rewrite the
 * entry when answered. Caller methods first check usable(), and those the runtime completes later
 * do so through post_to_caller. Closing drops the handlers and the live slot, while the record
 * entry stays.
 */
#include "web_view.hpp"

#include <vector>

#include "basic_authentication.hpp"
#include "caller_loop.hpp"
#include "knobs.hpp"
#include "page_events.hpp"
#include "record.hpp"
#include "web_resource.hpp"

namespace korvane::standin {

using Microsoft::WRL::ComPtr;

namespace {

// Index by index with the record's "web_views"; null once a web view is gone.
std::vector<WebView*>& web_views() {
    // Holds plain pointers: the destructor and close() null their slot, so live_web_view gives
    // null for a web view that is gone.
    static std::vector<WebView*> views;
    return views;
}

// The filters' wildcards, as the runtime reads them: "*" any run of characters, "?" one.
bool matches(const wchar_t* pattern, const wchar_t* text) {
    // Recursive match: e.g. pattern "*.js" against "a.js". The star first tries to match nothing,
    // then takes "a", and ".js" matches the rest.
    if (*pattern == L'\0') {
        return *text == L'\0';
    }
    if (*pattern == L'*') {
        // Either the star stands for nothing, or it takes one more character and stays in the
        // pattern.
        return matches(pattern + 1, text) || (*text != L'\0' && matches(pattern, text + 1));
    }
    return *text != L'\0' && (*pattern == L'?' || *pattern == *text) &&
           matches(pattern + 1, text + 1);
}

}  // namespace

WebView* live_web_view(std::size_t index) {
    auto& views = web_views();
    // An index out of range gives null, just as a gone web view does.
    return index < views.size() ? views[index] : nullptr;
}

// The interface ids in version order; answers() treats an id's position as its version minus one.
WebView::WebView(ICoreWebView2Environment* environment)
    : WebViewUnplayed({&IID_ICoreWebView2, &IID_ICoreWebView2_2, &IID_ICoreWebView2_3,
                       &IID_ICoreWebView2_4, &IID_ICoreWebView2_5, &IID_ICoreWebView2_6,
                       &IID_ICoreWebView2_7, &IID_ICoreWebView2_8, &IID_ICoreWebView2_9,
                       &IID_ICoreWebView2_10}),
      environment_(environment),
      index_(append(record(), "web_views", {{"source", "about:blank"}, {"closed", false}})) {
    web_views().push_back(this);
}

WebView::~WebView() {
    // The slot stays but is nulled, so later indices keep lining up with the record.
    web_views()[index_] = nullptr;
}

nlohmann::json& WebView::recorded() const {
    return record()["web_views"][index_];
}

void WebView::close() {
    mark_closed();
    recorded()["closed"] = true;
    web_views()[index_] = nullptr;
    // Handlers are dropped, so an event raised after closing reaches none of them; the record
    // entry stays, marked closed.
    navigation_starting_.clear();
    web_message_received_.clear();
    new_window_requested_.clear();
    web_resource_requested_.clear();
    basic_authentication_.clear();
    unraised_.clear();
}

bool WebView::answers(REFIID id) const {
    const auto& own = ids();
    for (std::size_t i = 0; i < own.size(); ++i) {
        if (IsEqualIID(id, *own[i])) {
            // e.g. with version 3 offered, ICoreWebView2_3 at position 2 is answered and
            // ICoreWebView2_4 at position 3 is not.
            return static_cast<int>(i) < offered_web_view_version();
        }
    }
    return false;
}

void WebView::start_navigation(const std::wstring& uri, bool user_initiated) {
    // Navigation ids count up from 1 for each web view.
    const auto args = make<NavigationStartingArgs>(uri, user_initiated, ++last_navigation_);
    navigation_starting_.raise(this, args.Get());
    // Recorded after the handlers ran, so "cancelled" shows what they decided.
    append(
        recorded(), "navigation_starts",
        {{"uri", utf8(uri)}, {"user_initiated", user_initiated}, {"cancelled", args->cancelled()}});
    // Only a navigation that was not cancelled changes Source.
    if (!args->cancelled()) {
        source_ = uri;
        recorded()["source"] = utf8(uri);
    }
}

HRESULT WebView::receive_web_message(const std::wstring& source, const std::wstring& json) {
    if (!settings_->web_messages_enabled()) {
        // S_FALSE: the message is dropped and no handler runs.
        return S_FALSE;
    }
    const auto args = make<WebMessageReceivedArgs>(source, json);
    web_message_received_.raise(this, args.Get());
    return S_OK;
}

void WebView::request_resource(const std::wstring& uri, const std::wstring& method,
                               COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    // Appended before raising. Resource entries are only ever appended, so the index at stays
    // valid for the later answer.
    const std::size_t at =
        append(recorded(), "resources", {{"uri", utf8(uri)}, {"method", utf8(method)}});
    // Loads that no filter catches go to the network and raise no event.
    if (!filtered(uri, context)) {
        recorded()["resources"][at]["answer"] = "network";
        return;
    }
    const auto args =
        make<WebResourceRequestedArgs>(make<WebResourceRequest>(uri, method), context);
    web_resource_requested_.raise(this, args.Get());
    // The answer callback below rewrites this once the args are answered.
    recorded()["resources"][at]["answer"] = "deferred";
    // The callback holds args and reaches the entry through record() by index rather than through
    // this, so it does not depend on the web view still being alive.
    args->when_answered([index = index_, at, args] {
        auto& answered = record()["web_views"][index]["resources"][at];
        if (args->response() == nullptr) {
            answered["answer"] = "network";
        } else {
            answered["answer"] = "response";
            answered["response"] = args->response()->received();
        }
    });
}

void WebView::request_new_window(const std::wstring& uri, bool user_initiated) {
    // Recorded as "deferred" before raising; the answer callback fills in handled and new_window.
    const std::size_t at =
        append(recorded(), "new_windows",
               {{"uri", utf8(uri)}, {"user_initiated", user_initiated}, {"answer", "deferred"}});
    const auto args = make<NewWindowRequestedArgs>(uri, user_initiated);
    new_window_requested_.raise(this, args.Get());
    args->when_answered([index = index_, at, args] {
        auto& answered = record()["web_views"][index]["new_windows"][at];
        answered["answer"] = "answered";
        answered["handled"] = args->handled();
        answered["new_window"] = args->given_window();
    });
}

void WebView::request_basic_authentication(const std::wstring& uri, const std::wstring& challenge) {
    const std::size_t at =
        append(recorded(), "authentications",
               {{"uri", utf8(uri)}, {"challenge", utf8(challenge)}, {"answer", "deferred"}});
    // The cancel flag and the credentials the handler gave are read from the args when they are
    // answered.
    const auto args = make<BasicAuthenticationRequestedArgs>(uri, challenge);
    basic_authentication_.raise(this, args.Get());
    args->when_answered([index = index_, at, args] {
        auto& answered = record()["web_views"][index]["authentications"][at];
        answered["answer"] = "answered";
        answered["cancelled"] = args->cancelled();
        answered["user_name"] = utf8(args->response().user_name());
        answered["password"] = utf8(args->response().password());
    });
}

HRESULT WebView::get_Settings(ICoreWebView2Settings** settings) {
    if (const HRESULT state = usable(); FAILED(state)) {
        return state;
    }
    return give_object<ICoreWebView2Settings>(settings, settings_.Get());
}

HRESULT WebView::get_Source(LPWSTR* uri) {
    if (const HRESULT state = usable(); FAILED(state)) {
        return state;
    }
    return give_text(uri, source_);
}

// The navigation starts from the caller's loop, as the runtime starts it after the call.
HRESULT WebView::Navigate(LPCWSTR uri) {
    if (const HRESULT state = usable(); FAILED(state)) {
        return state;
    }
    if (uri == nullptr) {
        return E_INVALIDARG;
    }
    append(recorded(), "navigations", {{"uri", utf8(uri)}});
    // self keeps a reference, so the web view lives until the posted step runs; if it is closed in
    // between, the navigation is skipped.
    post_to_caller([self = ComPtr<WebView>(this), target = std::wstring(uri)] {
        if (!self->closed()) {
            self->start_navigation(target, false);
        }
    });
    return S_OK;
}

HRESULT WebView::NavigateToString(LPCWSTR html) {
    if (const HRESULT state = usable(); FAILED(state)) {
        return state;
    }
    append(recorded(), "navigations", {{"html", utf8(text_of(html))}});
    // Source becomes about:blank at once, and no NavigationStarting event is raised.
    source_ = L"about:blank";
    recorded()["source"] = "about:blank";
    return S_OK;
}

HRESULT WebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
    if (const HRESULT state = usable(); FAILED(state)) {
        return state;
    }
    // Ids are 1, 2, ... as text; the completion handler receives the same id that
    // RemoveScriptToExecuteOnDocumentCreated takes.
    const std::wstring id = std::to_wstring(++last_script_);
    append(recorded(), "scripts", {{"id", utf8(id)}, {"script", utf8(text_of(script))}});
    if (handler != nullptr) {
        post_to_caller(
            [handler =
                 ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(handler),
             id] { handler->Invoke(S_OK, id.c_str()); });
    }
    return S_OK;
}

HRESULT WebView::RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) {
    if (const HRESULT state = usable(); FAILED(state)) {
        return state;
    }
    // Removes every script with that id. An unknown id removes nothing and still gives S_OK.
    erase_where(recorded()["scripts"],
                [&](const nlohmann::json& script) { return script["id"] == utf8(text_of(id)); });
    return S_OK;
}

// The page has no script engine: every script's result is "null".
HRESULT WebView::ExecuteScript(LPCWSTR script,
                               ICoreWebView2ExecuteScriptCompletedHandler* handler) {
    if (const HRESULT state = usable(); FAILED(state)) {
        return state;
    }
    append(recorded(), "executed", utf8(text_of(script)));
    if (handler != nullptr) {
        post_to_caller([handler = ComPtr<ICoreWebView2ExecuteScriptCompletedHandler>(handler)] {
            // Completes on the caller's loop, after ExecuteScript has returned.
            handler->Invoke(S_OK, L"null");
        });
    }
    return S_OK;
}

HRESULT WebView::PostWebMessageAsJson(LPCWSTR json) {
    if (const HRESULT state = usable(); FAILED(state)) {
        return state;
    }
    // Invalid JSON is refused before anything is recorded.
    if (!nlohmann::json::accept(utf8(text_of(json)))) {
        return E_INVALIDARG;
    }
    append(recorded(), "posted", {{"json", utf8(json)}});
    return S_OK;
}

HRESULT WebView::PostWebMessageAsString(LPCWSTR text) {
    if (const HRESULT state = usable(); FAILED(state)) {
        return state;
    }
    append(recorded(), "posted", {{"string", utf8(text_of(text))}});
    return S_OK;
}

HRESULT WebView::AddWebResourceRequestedFilter(LPCWSTR uri,
                                               COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    if (const HRESULT state = usable(); FAILED(state)) {
        return state;
    }
    if (uri == nullptr) {
        return E_INVALIDARG;
    }
    append(recorded(), "filters", {{"uri", utf8(uri)}, {"context", context}});
    return S_OK;
}

// Only a filter added with the same address and context is removed; another is E_INVALIDARG.
HRESULT WebView::RemoveWebResourceRequestedFilter(LPCWSTR uri,
                                                  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    if (const HRESULT state = usable(); FAILED(state)) {
        return state;
    }
    // Compared as whole JSON objects, so both text and context must match: adding ("*", ALL) and
    // then removing ("*", IMAGE) removes nothing. Every equal duplicate is removed.
    const nlohmann::json wanted = {{"uri", utf8(text_of(uri))}, {"context", context}};
    const std::size_t removed = erase_where(
        recorded()["filters"], [&](const nlohmann::json& filter) { return filter == wanted; });
    return removed > 0 ? S_OK : E_INVALIDARG;
}

bool WebView::filtered(const std::wstring& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) const {
    for (const auto& filter : recorded()["filters"]) {
        const auto wanted = filter["context"].get<COREWEBVIEW2_WEB_RESOURCE_CONTEXT>();
        // A filter added with the ALL context catches every context; the first filter that matches
        // is enough.
        if ((wanted == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || wanted == context) &&
            matches(utf16(filter["uri"].get<std::string>()).c_str(), uri.c_str())) {
            return true;
        }
    }
    return false;
}

HRESULT WebView::get_Environment(ICoreWebView2Environment** environment) {
    if (const HRESULT state = usable(); FAILED(state)) {
        return state;
    }
    return give_object<ICoreWebView2Environment>(environment, environment_.Get());
}

}  // namespace korvane::standin
