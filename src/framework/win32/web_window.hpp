#pragma once
// One window of the program: a top-level window holding a web view. A hidden window that loads
// its page when shown makes its web view then too, and only then asks for its environment:
// until then it costs the runtime nothing. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/backend.hpp"
#include "framework/win32/top_window.hpp"
#include "framework/win32/web_environments.hpp"
#include "framework/win32/web_view_host.hpp"

namespace korvane::framework::win32 {

class WebWindow {
  public:
    // `gone` runs once the window has been destroyed, by the program or otherwise, as the last
    // thing the window does then.
    static Result<std::unique_ptr<WebWindow>> create(const WindowSpec& wanted,
                                                     WebEnvironments& environments,
                                                     BackendEvents& events, RunOnMain run_on_main,
                                                     std::function<void()> gone);
    WebWindow(const WebWindow&) = delete;
    WebWindow& operator=(const WebWindow&) = delete;
    ~WebWindow();

    TopWindow& top() { return *top_; }
    Result<void> navigate(const url::Url& address);
    std::string current_url() const;
    void deliver_event(const std::string& event, const std::string& payload_json);
    Result<void> attach_authentication();

  private:
    WebWindow(WebEnvironments& environments, BackendEvents& events)
        : environments_(environments), events_(events) {}
    // Makes the web view unless it is there; fails when its making cannot start.
    Result<void> make_view();

    WebEnvironments& environments_;
    BackendEvents& events_;
    WebViewSettings view_settings_;
    RunOnMain run_on_main_;
    std::unique_ptr<TopWindow> top_;
    std::unique_ptr<WebViewHost> view_;
    // For a window that loads when shown: its first page, until it is first shown.
    std::optional<url::Url> first_page_;
    bool wants_authentication_ = false;
};

}  // namespace korvane::framework::win32
