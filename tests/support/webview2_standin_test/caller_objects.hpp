#pragma once
// The caller's side of the runtime's COM: the backend's own completion and event handlers, and
// the environment's options. They count themselves apart from the stand-in's objects, so a test
// sees whether the stand-in let go of what it was given.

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

#include "framework/win32/com_handler.hpp"

namespace korvane::testing {

inline std::atomic<long> live_caller_objects{0};

// One of the caller's objects while it lives: held by each, and by the function of a handler,
// which its last Release lets go of.
class LiveCaller {
  public:
    LiveCaller() { ++live_caller_objects; }
    LiveCaller(const LiveCaller&) { ++live_caller_objects; }
    LiveCaller& operator=(const LiveCaller&) = default;
    ~LiveCaller() { --live_caller_objects; }
};

template <class Interface, const IID& id>
class CallerObject : public framework::win32::SingleComObject<Interface, id> {
  private:
    LiveCaller live_;
};

// One of the backend's own handlers (framework/win32/com_handler.hpp), whose Invoke calls
// `invoke`, counted among the caller's objects.
template <class H, class F>
Microsoft::WRL::ComPtr<H> handler(F invoke) {
    return framework::win32::make_handler<H>([live = LiveCaller(), invoke = std::move(invoke)](
                                                 auto... args) mutable { return invoke(args...); });
}

using framework::win32::BasicAuthenticationRequested;
using framework::win32::ControllerCompleted;
using framework::win32::EnvironmentCompleted;
using framework::win32::NavigationStarting;
using framework::win32::NewWindowRequested;
using framework::win32::ScriptAdded;
using framework::win32::WebMessageReceived;
using framework::win32::WebResourceRequested;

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
