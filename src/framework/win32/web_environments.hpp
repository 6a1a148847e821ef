#pragma once
// The WebView2 environments of the windows, kept for the whole run, from the loader's
// CreateCoreWebView2EnvironmentWithOptions in a DLL loaded by name (the SDK's
// WebView2Loader.dll beside the program; the tests name their stand-in runtime).
//
// As on Linux, windows with the same proxy share one environment, and with it one browser
// process; a window with another proxy needs an environment of its own, since the proxy is a
// browser argument (--proxy-server). The runtime refuses two environments with different
// arguments on one user-data folder, so each has its folder under the program's home:
// webview/default for the first one made, whatever its proxy, whose cookies and storage a
// window finds again in the next run, and one folder named by the proxy for each further one.
// Main thread only.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/win32/com_handler.hpp"
#include "platform/result.hpp"
#include "url/url.hpp"

namespace korvane::framework::win32 {

class WebEnvironments {
  public:
    using Ready = std::function<void(Result<ComPtr<ICoreWebView2Environment>>)>;

    // `loader`: the DLL's name; a relative one is taken from the program's own folder.
    explicit WebEnvironments(std::filesystem::path loader);
    WebEnvironments(const WebEnvironments&) = delete;
    WebEnvironments& operator=(const WebEnvironments&) = delete;
    ~WebEnvironments();

    // Loads the loader and, where it can tell, asks it whether a runtime is installed; makes
    // no environment.
    Result<void> find_runtime();
    // Asks for the environment of the windows whose proxy is `proxy` (http or socks5) or,
    // without one, the system's settings. `ready` gets it or the failure, from the loop or,
    // when it exists already, inside the call. Fails when the creation cannot start.
    Result<void> request(const std::optional<url::Url>& proxy, Ready ready);
    // Lets go of every environment, at the clean-up; those still being made are dropped.
    void clear() { entries_.clear(); }
    // Whether a request failed because this computer has no WebView2 runtime: the loader
    // found none, or the creation did not find the runtime's files.
    bool runtime_missing() const { return runtime_missing_; }

  private:
    struct Entry {
        ComPtr<ICoreWebView2Environment> environment;
        std::vector<Ready> waiting;  // until the runtime has made it
    };
    using Create =
        HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                 ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

    Result<Create> entry_point();
    void made(const std::string& key, HRESULT result, ICoreWebView2Environment* environment);

    std::filesystem::path loader_;
    Create create_ = nullptr;
    bool runtime_missing_ = false;
    // By the proxy's address as the browser argument has it, empty for the system's settings.
    std::map<std::string, Entry, std::less<>> entries_;
    // Tells a completion that arrives after the environments' end that there is no one left.
    std::shared_ptr<WebEnvironments*> self_;
};

// The proxy's address as the browser argument names it: only scheme, host and port, the port
// always written (http's own default, SOCKS's usual one); empty for none.
std::string proxy_address(const std::optional<url::Url>& proxy);

}  // namespace korvane::framework::win32
