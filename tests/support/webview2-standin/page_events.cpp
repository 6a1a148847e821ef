#include "page_events.hpp"

#include "record.hpp"

namespace korvane::standin {

WebMessageReceivedArgs::WebMessageReceivedArgs(std::wstring source, std::wstring json)
    : ComObject({&IID_ICoreWebView2WebMessageReceivedEventArgs}),
      source_(std::move(source)),
      json_(std::move(json)) {}

HRESULT WebMessageReceivedArgs::get_Source(LPWSTR* value) {
    return give_text(value, source_);
}

HRESULT WebMessageReceivedArgs::get_WebMessageAsJson(LPWSTR* value) {
    return give_text(value, json_);
}

HRESULT WebMessageReceivedArgs::TryGetWebMessageAsString(LPWSTR* value) {
    if (value == nullptr) {
        return E_POINTER;
    }
    *value = nullptr;
    // Parsed without exceptions (third argument false). Text that is not valid JSON gives a
    // discarded value, which is not a string, so it also ends in E_INVALIDARG.
    const auto message = nlohmann::json::parse(utf8(json_), nullptr, false);
    if (!message.is_string()) {
        return E_INVALIDARG;
    }
    // Gives the string's content without quotes or escapes: e.g. json_ "\"hi\"" gives hi.
    return give_text(value, utf16(message.get<std::string>()));
}

NavigationStartingArgs::NavigationStartingArgs(std::wstring uri, bool user_initiated, UINT64 id)
    : ComObject({&IID_ICoreWebView2NavigationStartingEventArgs}),
      uri_(std::move(uri)),
      user_initiated_(user_initiated ? TRUE : FALSE),
      id_(id) {}

HRESULT NavigationStartingArgs::get_Uri(LPWSTR* uri) {
    return give_text(uri, uri_);
}

HRESULT NavigationStartingArgs::get_IsUserInitiated(BOOL* value) {
    return give(value, user_initiated_);
}

HRESULT NavigationStartingArgs::get_IsRedirected(BOOL* value) {
    return give<BOOL>(value, FALSE);
}

HRESULT NavigationStartingArgs::get_Cancel(BOOL* cancel) {
    return give(cancel, cancel_);
}

HRESULT NavigationStartingArgs::put_Cancel(BOOL cancel) {
    return take(cancel_, cancel);
}

HRESULT NavigationStartingArgs::get_NavigationId(UINT64* id) {
    return give(id, id_);
}

NewWindowRequestedArgs::NewWindowRequestedArgs(std::wstring uri, bool user_initiated)
    : ComObject({&IID_ICoreWebView2NewWindowRequestedEventArgs}),
      uri_(std::move(uri)),
      user_initiated_(user_initiated ? TRUE : FALSE) {}

HRESULT NewWindowRequestedArgs::get_Uri(LPWSTR* uri) {
    return give_text(uri, uri_);
}

HRESULT NewWindowRequestedArgs::put_NewWindow(ICoreWebView2* window) {
    // The ComPtr takes its own reference to the window; a null window clears it, so given_window()
    // turns false.
    new_window_ = window;
    return S_OK;
}

HRESULT NewWindowRequestedArgs::get_NewWindow(ICoreWebView2** window) {
    return give_object<ICoreWebView2>(window, new_window_.Get());
}

HRESULT NewWindowRequestedArgs::put_Handled(BOOL handled) {
    return take(handled_, handled);
}

HRESULT NewWindowRequestedArgs::get_Handled(BOOL* handled) {
    return give(handled, handled_);
}

HRESULT NewWindowRequestedArgs::get_IsUserInitiated(BOOL* value) {
    return give(value, user_initiated_);
}

}  // namespace korvane::standin
