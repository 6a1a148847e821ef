#include "controller.hpp"

#include <cstdint>

namespace korvane::standin {

Controller::Controller(HWND parent, Microsoft::WRL::ComPtr<WebView> web_view)
    : ComObject({&IID_ICoreWebView2Controller}), parent_(parent), web_view_(std::move(web_view)) {
    record_placement();
}

// The last release closes the web view, as with the runtime.
Controller::~Controller() {
    if (!closed()) {
        web_view_->close();
    }
}

void Controller::record_placement() {
    auto& placement = recorded();
    placement["parent_window"] = reinterpret_cast<std::uintptr_t>(parent_);
    placement["visible"] = visible_ != FALSE;
    placement["bounds"] = {bounds_.left, bounds_.top, bounds_.right, bounds_.bottom};
    placement["zoom"] = zoom_;
}

HRESULT Controller::get_IsVisible(BOOL* visible) {
    const HRESULT state = usable();
    return FAILED(state) ? state : give(visible, visible_);
}

HRESULT Controller::put_IsVisible(BOOL visible) {
    if (const HRESULT state = usable(); FAILED(state)) {
        return state;
    }
    visible_ = visible;
    record_placement();
    return S_OK;
}

HRESULT Controller::get_Bounds(RECT* bounds) {
    const HRESULT state = usable();
    return FAILED(state) ? state : give(bounds, bounds_);
}

HRESULT Controller::put_Bounds(RECT bounds) {
    return SetBoundsAndZoomFactor(bounds, zoom_);
}

HRESULT Controller::get_ZoomFactor(double* zoom) {
    const HRESULT state = usable();
    return FAILED(state) ? state : give(zoom, zoom_);
}

HRESULT Controller::put_ZoomFactor(double zoom) {
    return SetBoundsAndZoomFactor(bounds_, zoom);
}

HRESULT Controller::SetBoundsAndZoomFactor(RECT bounds, double zoom) {
    if (const HRESULT state = usable(); FAILED(state)) {
        return state;
    }
    if (!(zoom > 0.0)) {
        return E_INVALIDARG;
    }
    bounds_ = bounds;
    zoom_ = zoom;
    record_placement();
    return S_OK;
}

HRESULT Controller::get_ParentWindow(HWND* parent) {
    const HRESULT state = usable();
    return FAILED(state) ? state : give(parent, parent_);
}

HRESULT Controller::put_ParentWindow(HWND parent) {
    if (const HRESULT state = usable(); FAILED(state)) {
        return state;
    }
    parent_ = parent;
    record_placement();
    return S_OK;
}

HRESULT Controller::NotifyParentWindowPositionChanged() {
    return usable();
}

HRESULT Controller::Close() {
    if (const HRESULT state = usable(); FAILED(state)) {
        return state;
    }
    mark_closed();
    web_view_->close();
    unraised_.clear();
    return S_OK;
}

HRESULT Controller::get_CoreWebView2(ICoreWebView2** web_view) {
    const HRESULT state = usable();
    return FAILED(state) ? state : give_object<ICoreWebView2>(web_view, web_view_.Get());
}

}  // namespace korvane::standin
