#pragma once
// The arguments of the events a page raises: a web message, the start of a navigation, a
// request for a new window.

#include <string>

#include "com_object.hpp"
#include "deferral.hpp"

namespace korvane::standin {

class WebMessageReceivedArgs : public ComObject<ICoreWebView2WebMessageReceivedEventArgs> {
  public:
    // `json`: the message as the page's postMessage serialised it.
    WebMessageReceivedArgs(std::wstring source, std::wstring json);
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) override;
    // Only a message that is a string has a string form: E_INVALIDARG for any other.
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override;

  private:
    std::wstring source_;
    std::wstring json_;
};

class NavigationStartingArgs : public ComObject<ICoreWebView2NavigationStartingEventArgs> {
  public:
    NavigationStartingArgs(std::wstring uri, bool user_initiated, UINT64 id);
    // Read by the web view after the handlers ran; any nonzero BOOL counts as cancelled.
    bool cancelled() const { return cancel_ != FALSE; }

    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override;
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override;
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override;

  private:
    std::wstring uri_;
    BOOL user_initiated_;
    // Starts as FALSE: a navigation goes on unless some handler puts Cancel.
    BOOL cancel_ = FALSE;
    UINT64 id_;
};

class NewWindowRequestedArgs : public ComObject<ICoreWebView2NewWindowRequestedEventArgs>,
                               public Deferrable {
  public:
    NewWindowRequestedArgs(std::wstring uri, bool user_initiated);
    bool handled() const { return handled_ != FALSE; }
    // True once a handler put a non-null window; the web view records this flag, not the window
    // itself.
    bool given_window() const { return new_window_ != nullptr; }

    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
    HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) override;
    HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) override;
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override;
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override;
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
    // The deferral comes from Deferrable; the web view records the answer through when_answered.
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        return take_deferral(deferral);
    }
    HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures**) override {
        return E_NOTIMPL;
    }

  private:
    std::wstring uri_;
    BOOL user_initiated_;
    BOOL handled_ = FALSE;
    // Holds a reference to the window the handler gave, handed back by get_NewWindow.
    Microsoft::WRL::ComPtr<ICoreWebView2> new_window_;
};

}  // namespace korvane::standin
