#pragma once
// The controller of one web view in a window of the caller's: its bounds, visibility, zoom
// and parent are kept and recorded; Close (or the last release) closes the web view. Focus and
// accelerator events are taken and never raised; moving the focus is not played.

#include "event_handlers.hpp"
#include "web_view.hpp"

namespace korvane::standin {

class Controller : public ComObject<ICoreWebView2Controller> {
  public:
    Controller(HWND parent, Microsoft::WRL::ComPtr<WebView> web_view);
    ~Controller() override;

    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override;
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override;
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override;
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
    HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* zoom) override;
    HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoom) override;
    HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double zoom) override;
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override;
    HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) override;
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override;
    HRESULT STDMETHODCALLTYPE Close() override;
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) override;

    STANDIN_EVENT(ZoomFactorChanged, ICoreWebView2ZoomFactorChangedEventHandler, unraised_)
    STANDIN_EVENT(MoveFocusRequested, ICoreWebView2MoveFocusRequestedEventHandler, unraised_)
    STANDIN_EVENT(GotFocus, ICoreWebView2FocusChangedEventHandler, unraised_)
    STANDIN_EVENT(LostFocus, ICoreWebView2FocusChangedEventHandler, unraised_)
    STANDIN_EVENT(AcceleratorKeyPressed, ICoreWebView2AcceleratorKeyPressedEventHandler, unraised_)

  private:
    nlohmann::json& recorded() const { return web_view_->recorded(); }
    void record_placement();

    HWND parent_;
    Microsoft::WRL::ComPtr<WebView> web_view_;
    BOOL visible_ = TRUE;
    RECT bounds_{};
    double zoom_ = 1.0;
    EventHandlers<IUnknown> unraised_;
};

}  // namespace korvane::standin
