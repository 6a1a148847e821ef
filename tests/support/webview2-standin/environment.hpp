#pragma once
// The environment that CreateCoreWebView2EnvironmentWithOptions hands out: it creates
// controllers, each with its web view, for windows of the caller's, and the responses the
// caller answers resource requests with. New browser versions are never announced.

#include <cstddef>

#include "com_object.hpp"
#include "event_handlers.hpp"

namespace korvane::standin {

class Environment : public ComObject<ICoreWebView2Environment> {
  public:
    explicit Environment(std::size_t index);

    // Fails with E_INVALIDARG for a handle that is not a window; the controller and its web
    // view come through the handler, from the caller's loop.
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE
    CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                              ICoreWebView2WebResourceResponse** response) override;
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override;
    STANDIN_EVENT(NewBrowserVersionAvailable, ICoreWebView2NewBrowserVersionAvailableEventHandler,
                  unraised_)

  private:
    std::size_t index_;
    EventHandlers<IUnknown> unraised_;
};

}  // namespace korvane::standin
