#pragma once
// The caller's side of the runtime's COM, as a backend makes it: completion and event handlers
// over a function, and the environment's options. They count themselves apart from the
// stand-in's objects, so a test sees whether the stand-in let go of what it was given.

// The other Windows headers need the types of windows.h before them.
// clang-format off
#include <windows.h>
#include <WebView2.h>
#include <wrl/client.h>
// clang-format on

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "support/counted_com_object.hpp"

namespace korvane::testing {

inline std::atomic<long> live_caller_objects{0};

template <class Interface, const IID& id>
class CallerObject : public CountedComObject<Interface> {
  public:
    CallerObject() : CountedComObject<Interface>(live_caller_objects) {}

  protected:
    bool answers(REFIID asked) const override { return IsEqualIID(asked, id) != FALSE; }
};

// A handler whose Invoke(Args...) calls a function.
template <class Interface, const IID& id, class... Args>
class Handler : public CallerObject<Interface, id> {
  public:
    explicit Handler(std::function<HRESULT(Args...)> invoke) : invoke_(std::move(invoke)) {}
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return invoke_(args...); }

  private:
    std::function<HRESULT(Args...)> invoke_;
};

template <class H, class F>
Microsoft::WRL::ComPtr<H> handler(F invoke) {
    return make_com_object<H>(std::move(invoke));
}

using EnvironmentCompleted = Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                     IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                     HRESULT, ICoreWebView2Environment*>;
using ControllerCompleted = Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                    IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                    HRESULT, ICoreWebView2Controller*>;
using ScriptAdded =
    Handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
            IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>;
using NavigationStarting = Handler<ICoreWebView2NavigationStartingEventHandler,
                                   IID_ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                                   ICoreWebView2NavigationStartingEventArgs*>;
using WebMessageReceived = Handler<ICoreWebView2WebMessageReceivedEventHandler,
                                   IID_ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                                   ICoreWebView2WebMessageReceivedEventArgs*>;
using WebResourceRequested = Handler<ICoreWebView2WebResourceRequestedEventHandler,
                                     IID_ICoreWebView2WebResourceRequestedEventHandler,
                                     ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs*>;
using NewWindowRequested = Handler<ICoreWebView2NewWindowRequestedEventHandler,
                                   IID_ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                                   ICoreWebView2NewWindowRequestedEventArgs*>;
using BasicAuthenticationRequested =
    Handler<ICoreWebView2BasicAuthenticationRequestedEventHandler,
            IID_ICoreWebView2BasicAuthenticationRequestedEventHandler, ICoreWebView2*,
            ICoreWebView2BasicAuthenticationRequestedEventArgs*>;

// The options a backend gives: browser arguments (the proxy's) and a language. The SDK's own
// options class (WebView2EnvironmentOptions.h) needs Microsoft's WRL, which mingw-w64 lacks.
class EnvironmentOptions
    : public CallerObject<ICoreWebView2EnvironmentOptions, IID_ICoreWebView2EnvironmentOptions> {
  public:
    EnvironmentOptions(std::wstring arguments, std::wstring language)
        : arguments_(std::move(arguments)), language_(std::move(language)) {}

    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return copy(arguments_, value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
        arguments_ = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
        return copy(language_, value);
    }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
        language_ = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return copy(L"", value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
        *allow = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override {
        return S_OK;
    }

  private:
    static HRESULT copy(const std::wstring& text, LPWSTR* out) {
        const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
        *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
        std::memcpy(*out, text.c_str(), bytes);
        return S_OK;
    }

    std::wstring arguments_;
    std::wstring language_;
};

}  // namespace korvane::testing
