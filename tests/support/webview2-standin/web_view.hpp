#pragma once
// The web view (ICoreWebView2 up to ICoreWebView2_10): records what its caller does, raises
// the page's and the network's events when the test plays them, and answers only on the
// thread that created it and only until its controller is closed.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

#include "event_handlers.hpp"
#include "settings.hpp"
#include "web_view_unplayed.hpp"

namespace korvane::standin {

class WebView : public WebViewUnplayed {
  public:
    explicit WebView(ICoreWebView2Environment* environment);
    ~WebView() override;

    // Its index in the record, and the record of it.
    std::size_t index() const { return index_; }
    nlohmann::json& recorded() const;
    // Closing lets go of every handler; afterwards each call fails.
    void close();

    // What the test plays (standin_*): each runs the caller's handlers before it returns.
    void start_navigation(const std::wstring& uri, bool user_initiated);
    HRESULT receive_web_message(const std::wstring& source, const std::wstring& json);
    void request_resource(const std::wstring& uri, const std::wstring& method,
                          COREWEBVIEW2_WEB_RESOURCE_CONTEXT context);
    void request_new_window(const std::wstring& uri, bool user_initiated);
    void request_basic_authentication(const std::wstring& uri, const std::wstring& challenge);

    STANDIN_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler,
                  navigation_starting_)
    STANDIN_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler,
                  web_message_received_)
    STANDIN_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler,
                  new_window_requested_)
    STANDIN_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler,
                  web_resource_requested_)
    STANDIN_EVENT(BasicAuthenticationRequested,
                  ICoreWebView2BasicAuthenticationRequestedEventHandler, basic_authentication_)

    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
    HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override;
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script,
        ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override;
    HRESULT STDMETHODCALLTYPE
    ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
    HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override;
    HRESULT STDMETHODCALLTYPE
    AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
    HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
    HRESULT STDMETHODCALLTYPE get_Environment(ICoreWebView2Environment** environment) override;

  protected:
    // ICoreWebView2_N answered only up to the version the test offers.
    bool answers(REFIID id) const override;

  private:
    bool filtered(const std::wstring& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) const;

    Microsoft::WRL::ComPtr<ICoreWebView2Environment> environment_;
    Microsoft::WRL::ComPtr<Settings> settings_ = make<Settings>();
    std::size_t index_;
    std::wstring source_ = L"about:blank";
    UINT64 last_navigation_ = 0;
    int last_script_ = 0;
    EventHandlers<ICoreWebView2NavigationStartingEventHandler> navigation_starting_;
    EventHandlers<ICoreWebView2WebMessageReceivedEventHandler> web_message_received_;
    EventHandlers<ICoreWebView2NewWindowRequestedEventHandler> new_window_requested_;
    EventHandlers<ICoreWebView2WebResourceRequestedEventHandler> web_resource_requested_;
    EventHandlers<ICoreWebView2BasicAuthenticationRequestedEventHandler> basic_authentication_;
};

// The web view of `index` while it is alive and not closed; else null.
WebView* live_web_view(std::size_t index);

}  // namespace korvane::standin
