#include "environment.hpp"

#include "caller_loop.hpp"
#include "controller.hpp"
#include "knobs.hpp"
#include "record.hpp"
#include "web_resource.hpp"

namespace korvane::standin {

using Microsoft::WRL::ComPtr;

namespace {

// A text property of the options, empty when the caller gave no options or no value.
std::wstring option(ICoreWebView2EnvironmentOptions* options,
                    HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*get)(LPWSTR*)) {
    LPWSTR value = nullptr;
    if (options == nullptr || FAILED((options->*get)(&value)) || value == nullptr) {
        return L"";
    }
    std::wstring text = value;
    CoTaskMemFree(value);
    return text;
}

}  // namespace

Environment::Environment(std::size_t index)
    : ComObject({&IID_ICoreWebView2Environment}), index_(index) {}

HRESULT Environment::CreateCoreWebView2Controller(
    HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
    if (const HRESULT state = usable(); FAILED(state)) {
        return state;
    }
    if (handler == nullptr) {
        return E_POINTER;
    }
    if (IsWindow(parent) == FALSE) {
        return E_INVALIDARG;
    }
    const HRESULT failure = take_failure(Step::controller);
    ComPtr<Controller> controller;
    if (SUCCEEDED(failure)) {
        auto web_view = make<WebView>(this);
        web_view->recorded()["environment"] = index_;
        controller = make<Controller>(parent, std::move(web_view));
    }
    post_to_caller(
        [handler = ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(handler),
         failure, controller] { handler->Invoke(failure, controller.Get()); });
    return S_OK;
}

HRESULT Environment::CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                               LPCWSTR headers,
                                               ICoreWebView2WebResourceResponse** response) {
    if (response == nullptr) {
        return E_POINTER;
    }
    *response =
        make<WebResourceResponse>(content, status, text_of(reason), text_of(headers)).Detach();
    return S_OK;
}

HRESULT Environment::get_BrowserVersionString(LPWSTR* version) {
    return give_text(version, L"156.0.4314.35 stand-in");
}

}  // namespace korvane::standin

using korvane::standin::Environment;

// The loader's entry, by which a program asks for an environment. The folder of the browser,
// the user-data folder and the options' AdditionalBrowserArguments and Language are recorded;
// the environment comes through the handler, from the caller's loop.
STDAPI CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    using namespace korvane::standin;
    if (handler == nullptr) {
        return E_POINTER;
    }
    const std::size_t index = append(
        record(), "environments",
        {{"browser_folder", utf8(text_of(browser_folder))},
         {"user_data_folder", utf8(text_of(user_data_folder))},
         {"additional_browser_arguments",
          utf8(option(options, &ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments))},
         {"language", utf8(option(options, &ICoreWebView2EnvironmentOptions::get_Language))}});
    const HRESULT failure = take_failure(Step::environment);
    ComPtr<Environment> environment;
    if (SUCCEEDED(failure)) {
        environment = make<Environment>(index);
    }
    post_to_caller(
        [handler = ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(handler),
         failure, environment] { handler->Invoke(failure, environment.Get()); });
    return S_OK;
}
