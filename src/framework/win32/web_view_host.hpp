#pragma once
// The web view of one window: an ICoreWebView2Controller filling the window's client area, made
// from the environment of the window's proxy, with the window's start script, its page bridge,
// its navigation rules, its local content and, once asked, its answers to credential requests.
//
// The runtime makes the environment and the controller asynchronously, from the loop. Until
// the web view is there, a load waits (the last one asked for), a sign-in is attached when it
// comes, and an event for the page finds no page and is dropped, as for a page not loaded yet.
// The first load waits for the start script, so that the first document gets it.
//
// Every call of the runtime is made on the main thread; every object the host holds is let go
// when the host ends, and the controller is closed, which lets go of the host's handlers.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "framework/backend.hpp"
#include "framework/win32/com_handler.hpp"
#include "framework/win32/web_environments.hpp"

namespace korvane::framework::win32 {

// Runs the task on the main thread: at once when called there, else posted (and dropped once
// the loop has ended).
using RunOnMain = std::function<void(std::function<void()>)>;

struct WebViewSettings {
    std::string label;
    // The framework's page scripts and the window's own, for every top document.
    std::string page_script;
    // The window's proxy, which tells a proxy's request for credentials from a server's.
    std::optional<url::Url> proxy;
};

class WebViewHost {
  public:
    WebViewHost(HWND parent, WebViewSettings settings, BackendEvents& events,
                RunOnMain run_on_main);
    WebViewHost(const WebViewHost&) = delete;
    WebViewHost& operator=(const WebViewHost&) = delete;
    ~WebViewHost();

    // Asks for the environment and, from it, the controller; fails when that cannot start.
    Result<void> start(WebEnvironments& environments);
    // Follows the window's client area and whether it is seen.
    void fit();
    // Asks navigation_requested about the address and, when allowed, loads it.
    Result<void> navigate(const url::Url& address);
    std::string current_url() const;
    void deliver_event(const std::string& event, const std::string& payload_json);
    // Hands the web view's requests for credentials to authentication_requested from now on.
    Result<void> attach_authentication();

  private:
    void environment_ready(Result<ComPtr<ICoreWebView2Environment>> environment);
    void controller_ready(HRESULT result, ICoreWebView2Controller* controller);
    void script_added();
    Result<void> subscribe_authentication();
    void load(const std::string& address);

    HRESULT navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
    HRESULT web_message(ICoreWebView2WebMessageReceivedEventArgs* args);
    HRESULT resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args);
    HRESULT new_window(ICoreWebView2NewWindowRequestedEventArgs* args);
    HRESULT basic_authentication(ICoreWebView2BasicAuthenticationRequestedEventArgs* args);
    // The handler's function on this host, while it lives.
    template <class H, class... Args>
    ComPtr<H> handler_of(HRESULT (WebViewHost::*member)(Args...));

    HWND parent_;
    WebViewSettings settings_;
    BackendEvents& events_;
    RunOnMain run_on_main_;
    std::shared_ptr<WebViewHost*> self_;

    ComPtr<ICoreWebView2Environment> environment_;
    ComPtr<ICoreWebView2Controller> controller_;
    ComPtr<ICoreWebView2> web_view_;
    bool scripts_ready_ = false;
    // Why the web view could not be made; empty while it is made or there.
    std::string failure_;
    // The load that waits for the web view (in the web view's form).
    std::optional<std::string> waiting_load_;
    bool wants_authentication_ = false;
    bool authentication_attached_ = false;

    // The program's own load that navigation_requested allowed already, until it starts.
    std::string allowed_;
    // The address of the top document's last navigation that was let go.
    std::string started_;
    // The credential requests answered once: asked again, they were refused.
    std::set<std::string> answered_;
};

}  // namespace korvane::framework::win32
