#pragma once
// The backend's own COM objects for the runtime: completion and event handlers over a
// function. The SDK's WRL helper Callback needs Microsoft's wrl/implements.h, which mingw-w64
// does not have.

// The other Windows headers need the types of windows.h before them.
// clang-format off
#include <windows.h>
#include <WebView2.h>
#include <wrl/client.h>
// clang-format on

#include <functional>
#include <utility>

#include "framework/win32/com_object.hpp"

namespace korvane::framework::win32 {

using Microsoft::WRL::ComPtr;

// A COM object answering IUnknown and `id`.
template <class Interface, const IID& id>
class SingleComObject : public ComObject<Interface> {
  protected:
    bool answers(REFIID asked) const override { return IsEqualIID(asked, id) != FALSE; }
};

// A handler whose Invoke(Args...) calls a function.
template <class Interface, const IID& id, class... Args>
class Handler final : public SingleComObject<Interface, id> {
  public:
    using Function = std::function<HRESULT(Args...)>;
    explicit Handler(Function invoke) : invoke_(std::move(invoke)) {}
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return invoke_(args...); }

  private:
    Function invoke_;
};

template <class H, class F>
ComPtr<H> make_handler(F invoke) {
    return make_com<H>(typename H::Function(std::move(invoke)));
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
