// The test's side of the stand-in (support/webview2_standin.hpp).

#include <cstring>

#include "com_object.hpp"
#include "knobs.hpp"
#include "record.hpp"
#include "support/webview2_standin.hpp"
#include "web_view.hpp"

using namespace korvane::standin;

namespace {

// Plays `act` on the web view `view` while it is alive and not closed.
template <class Act>
HRESULT on_web_view(int view, Act act) {
    // A negative index, or the index of a web view that is destroyed or closed, gives null. The
    // action then ends in ERROR_NOT_FOUND instead of touching that web view.
    WebView* web_view = view < 0 ? nullptr : live_web_view(static_cast<std::size_t>(view));
    if (web_view == nullptr) {
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    }
    return act(*web_view);
}

}  // namespace

char* standin_record() {
    // Compact dump (indent -1). Texts that are not valid UTF-8 get replacement characters instead
    // of throwing.
    const std::string text =
        record().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Includes the terminating zero; the test frees the copy with CoTaskMemFree, and it is null
    // when allocation fails.
    auto* copy = static_cast<char*>(CoTaskMemAlloc(text.size() + 1));
    if (copy != nullptr) {
        std::memcpy(copy, text.c_str(), text.size() + 1);
    }
    return copy;
}

long standin_live_objects() {
    return object_count().load();
}

void standin_fail_next(int step, HRESULT result) {
    // Any value other than STANDIN_ENVIRONMENT selects the controller step.
    fail_next(step == STANDIN_ENVIRONMENT ? Step::environment : Step::controller, result);
}

void standin_offer_web_view_version(int highest) {
    offer_web_view_version(highest);
}

HRESULT standin_start_navigation(int view, const wchar_t* uri, BOOL user_initiated) {
    return on_web_view(view, [&](WebView& web_view) {
        // The navigation starts at once, without going through the caller's loop as Navigate does.
        web_view.start_navigation(text_of(uri), user_initiated != FALSE);
        return S_OK;
    });
}

HRESULT standin_send_web_message(int view, const wchar_t* source, const wchar_t* json) {
    return on_web_view(view, [&](WebView& web_view) {
        // Passes through S_FALSE, which the web view returns when its settings turn web messages
        // off.
        return web_view.receive_web_message(text_of(source), text_of(json));
    });
}

HRESULT standin_request_resource(int view, const wchar_t* uri, const wchar_t* method, int context) {
    return on_web_view(view, [&](WebView& web_view) {
        // The test's int is cast to the context enum without checking.
        web_view.request_resource(text_of(uri), text_of(method),
                                  static_cast<COREWEBVIEW2_WEB_RESOURCE_CONTEXT>(context));
        return S_OK;
    });
}

HRESULT standin_request_new_window(int view, const wchar_t* uri, BOOL user_initiated) {
    return on_web_view(view, [&](WebView& web_view) {
        web_view.request_new_window(text_of(uri), user_initiated != FALSE);
        return S_OK;
    });
}

HRESULT standin_request_basic_authentication(int view, const wchar_t* uri,
                                             const wchar_t* challenge) {
    return on_web_view(view, [&](WebView& web_view) {
        web_view.request_basic_authentication(text_of(uri), text_of(challenge));
        return S_OK;
    });
}
