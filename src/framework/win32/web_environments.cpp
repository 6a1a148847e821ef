#include "framework/win32/web_environments.hpp"

#include <fmt/format.h>

#include "config_store/home.hpp"
#include "framework/win32/co_text.hpp"
#include "platform/executable.hpp"
#include "platform/paths.hpp"
#include "platform/sys_error.hpp"
#include "platform/wide.hpp"

namespace korvane::framework::win32 {
namespace {

// The options the runtime reads its browser arguments from. The SDK's own options class
// (WebView2EnvironmentOptions.h) needs Microsoft's WRL, which mingw-w64 lacks.
class EnvironmentOptions final
    : public SingleComObject<ICoreWebView2EnvironmentOptions, IID_ICoreWebView2EnvironmentOptions> {
  public:
    explicit EnvironmentOptions(std::wstring arguments) : arguments_(std::move(arguments)) {}

    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return give_text(arguments_, value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
        arguments_ = value != nullptr ? value : L"";
        return S_OK;
    }
    // The system's language: the pages are German whatever the browser's is.
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return give_text({}, value); }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR /*value*/) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return give_text({}, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR /*value*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
        if (allow == nullptr) {
            return E_POINTER;
        }
        *allow = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL /*allow*/) override {
        return E_NOTIMPL;
    }

  private:
    std::wstring arguments_;
};

// The folder of an environment after the first: named by the proxy, in letters a file name
// can hold everywhere.
std::string folder_of(const std::string& key) {
    if (key.empty()) {
        return "direct";
    }
    std::string name = "proxy-" + key;
    for (char& c : name) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '-';
        if (!kept) {
            c = '_';
        }
    }
    return name;
}

// The answer of a loader that finds no runtime, and of a creation that finds none of its files.
constexpr HRESULT NO_RUNTIME = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

std::string no_runtime(HRESULT result) {
    return fmt::format("Microsoft Edge WebView2 Runtime nicht gefunden: {}", hresult_text(result));
}

}  // namespace

std::string proxy_address(const std::optional<url::Url>& proxy) {
    if (!proxy) {
        return {};
    }
    const std::uint16_t port = proxy->port_number().value_or(proxy->scheme() == "http" ? 80 : 1080);
    return fmt::format("{}://{}:{}", proxy->scheme(), proxy->hostname(), port);
}

WebEnvironments::WebEnvironments(std::filesystem::path loader)
    : loader_(std::move(loader)), self_(std::make_shared<WebEnvironments*>(this)) {}

WebEnvironments::~WebEnvironments() {
    *self_ = nullptr;
    // The loader stays loaded: the runtime's completions may still be on their way through
    // the loop, and their code is the DLL's.
}

Result<WebEnvironments::Create> WebEnvironments::entry_point() {
    if (create_ != nullptr) {
        return create_;
    }
    std::filesystem::path path = loader_;
    if (path.is_relative()) {
        auto executable = current_executable();
        if (!executable) {
            return std::unexpected(executable.error());
        }
        path = executable->parent_path() / path;
    }
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) {
        return fail(
            fmt::format("{} nicht geladen: {}", display_path(path), SysError::last().text()));
    }
    // Through void*: FARPROC names no signature, and casting it to one straight warns.
    const auto create = reinterpret_cast<Create>(reinterpret_cast<void*>(
        GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions")));
    if (create == nullptr) {
        return fail(fmt::format("{} bietet CreateCoreWebView2EnvironmentWithOptions nicht",
                                display_path(path)));
    }
    // The SDK's loader tells whether a runtime is installed before anything is made. A DLL
    // without the question is a runtime of its own (the tests' stand-in).
    using BrowserVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);
    if (const auto version = reinterpret_cast<BrowserVersion>(reinterpret_cast<void*>(
            GetProcAddress(module, "GetAvailableCoreWebView2BrowserVersionString")))) {
        LPWSTR found = nullptr;
        const HRESULT asked = version(nullptr, &found);
        const bool installed = SUCCEEDED(asked) && !take_text(found).empty();
        if (!installed) {
            runtime_missing_ = true;
            return fail(no_runtime(FAILED(asked) ? asked : NO_RUNTIME));
        }
    }
    create_ = create;
    return create_;
}

Result<void> WebEnvironments::find_runtime() {
    if (auto create = entry_point(); !create) {
        return std::unexpected(create.error());
    }
    return {};
}

Result<void> WebEnvironments::request(const std::optional<url::Url>& proxy, Ready ready) {
    const std::string key = proxy_address(proxy);
    if (auto found = entries_.find(key); found != entries_.end()) {
        if (found->second.environment) {
            ready(found->second.environment);
        } else {
            found->second.waiting.push_back(std::move(ready));
        }
        return {};
    }
    auto create = entry_point();
    if (!create) {
        return std::unexpected(create.error());
    }
    const std::filesystem::path folder =
        home_dir() / "webview" / (entries_.empty() ? "default" : folder_of(key));
    const auto options = make_com<EnvironmentOptions>(
        key.empty() ? std::wstring() : widen(fmt::format("--proxy-server={}", key)));
    const auto completed = make_handler<EnvironmentCompleted>(
        [self = std::weak_ptr(self_), key](HRESULT result, ICoreWebView2Environment* made) {
            if (auto alive = self.lock(); alive && *alive != nullptr) {
                (*alive)->made(key, result, made);
            }
            return S_OK;
        });
    entries_[key].waiting.push_back(std::move(ready));
    const HRESULT started = (*create)(nullptr, folder.c_str(), options.Get(), completed.Get());
    if (FAILED(started)) {
        entries_.erase(key);
        if (started == NO_RUNTIME) {
            runtime_missing_ = true;
            return fail(no_runtime(started));
        }
        return fail(fmt::format("WebView2-Umgebung nicht erstellt: {}", hresult_text(started)));
    }
    return {};
}

void WebEnvironments::made(const std::string& key, HRESULT result,
                           ICoreWebView2Environment* environment) {
    auto found = entries_.find(key);
    if (found == entries_.end()) {
        return;
    }
    std::vector<Ready> waiting = std::move(found->second.waiting);
    found->second.waiting.clear();
    if (FAILED(result) || environment == nullptr) {
        // A later window tries anew.
        entries_.erase(found);
        const std::string why = fmt::format("WebView2-Umgebung nicht erstellt: {}",
                                            hresult_text(FAILED(result) ? result : E_POINTER));
        for (Ready& ready : waiting) {
            ready(fail(why));
        }
        return;
    }
    found->second.environment = environment;
    for (Ready& ready : waiting) {
        ready(found->second.environment);
    }
}

}  // namespace korvane::framework::win32
