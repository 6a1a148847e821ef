#pragma once
// The backend's own COM objects for the runtime: completion and event handlers over a
// function. The SDK's WRL helpers (Callback, Make) need Microsoft's wrl/implements.h, which
// mingw-w64 does not have, so the backend implements IUnknown itself.

// The other Windows headers need the types of windows.h before them.
// clang-format off
#include <windows.h>
#include <WebView2.h>
#include <wrl/client.h>
// clang-format on

#include <atomic>
#include <functional>
#include <utility>

namespace korvane::framework::win32 {

using Microsoft::WRL::ComPtr;

// A COM object answering IUnknown and `id`, whose last Release deletes it.
template <class Interface, const IID& id>
class ComObject : public Interface {
  public:
    ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;
    virtual ~ComObject() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID asked, void** out) override {
        if (out == nullptr) {
            return E_POINTER;
        }
        *out = nullptr;
        if (!IsEqualIID(asked, IID_IUnknown) && !IsEqualIID(asked, id)) {
            return E_NOINTERFACE;
        }
        *out = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) {
            delete this;  // NOLINT(cppcoreguidelines-owning-memory): its own last reference
        }
        return left;
    }

  private:
    std::atomic<ULONG> references_{1};
};

// A new object held by the pointer returned. Not through ComPtr::Attach: mingw-w64's adds a
// reference where Microsoft's takes the one given, and the object would never be freed.
template <class T, class... Args>
ComPtr<T> make_com(Args&&... args) {
    ComPtr<T> object;
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): the object owns itself
    *object.GetAddressOf() = new T(std::forward<Args>(args)...);
    return object;
}

// A handler whose Invoke(Args...) calls a function.
template <class Interface, const IID& id, class... Args>
class Handler final : public ComObject<Interface, id> {
  public:
    explicit Handler(std::function<HRESULT(Args...)> invoke) : invoke_(std::move(invoke)) {}
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return invoke_(args...); }

  private:
    std::function<HRESULT(Args...)> invoke_;
};

template <class H, class F>
ComPtr<H> make_handler(F invoke) {
    return make_com<H>(std::function(std::move(invoke)));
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

}  // namespace korvane::framework::win32
