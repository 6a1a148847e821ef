#include "framework/win32/web_view_host.hpp"

// clang-format off
#include <windows.h>
#include <shlwapi.h>
// clang-format on

#include <fmt/format.h>

#include "framework/win32/co_text.hpp"
#include "framework/win32/local_address.hpp"
#include "framework/win32/page_transport.hpp"
#include "platform/text.hpp"
#include "platform/wide.hpp"

namespace korvane::framework::win32 {
namespace {

// The realm of a Basic challenge (`Basic realm="korvane"`); empty when it names none.
std::string realm_of(std::string_view challenge) {
    const std::string lower = to_lower_ascii(challenge);
    const std::size_t at = lower.find("realm=");
    if (at == std::string::npos) {
        return {};
    }
    std::string_view rest = challenge.substr(at + 6);
    if (rest.starts_with('"')) {
        rest.remove_prefix(1);
        return std::string(rest.substr(0, rest.find('"')));
    }
    return std::string(rest.substr(0, rest.find_first_of(", ")));
}

std::uint16_t port_of(const url::Url& address) {
    if (auto port = address.port_number()) {
        return *port;
    }
    if (address.scheme() == "https") {
        return 443;
    }
    return address.scheme() == "socks5" ? 1080 : 80;
}

// The status line's words for the statuses local content answers with.
const wchar_t* reason_of(int status) {
    switch (status) {
        case 200:
            return L"OK";
        case 403:
            return L"Forbidden";
        case 404:
            return L"Not Found";
        default:
            return L"";
    }
}

// Scheme, host and port of a page's address; the address itself when it does not parse. Not
// the URL's origin: app://localhost/'s is opaque, and equal to no other.
std::string origin_of(std::string_view address) {
    auto parsed = url::parse(address);
    if (!parsed) {
        return std::string(address);
    }
    return fmt::format("{}://{}:{}", parsed->scheme(), parsed->hostname(), port_of(*parsed));
}

LocalResponse forbidden() {
    return LocalResponse{.status = 403,
                         .mime_type = "text/plain",
                         .body = "Forbidden",
                         .content_security_policy = {}};
}

}  // namespace

WebViewHost::WebViewHost(HWND parent, WebViewSettings settings, BackendEvents& events,
                         RunOnMain run_on_main)
    : parent_(parent),
      settings_(std::move(settings)),
      events_(events),
      run_on_main_(std::move(run_on_main)),
      self_(std::make_shared<WebViewHost*>(this)) {}

WebViewHost::~WebViewHost() {
    *self_ = nullptr;
    if (controller_) {
        controller_->Close();  // the runtime lets go of the handlers
    }
}

template <class H, class... Args>
ComPtr<H> WebViewHost::handler_of(HRESULT (WebViewHost::*member)(Args...)) {
    return make_handler<H>(
        [self = std::weak_ptr(self_), member](ICoreWebView2* /*sender*/, Args... args) -> HRESULT {
            const auto alive = self.lock();
            if (!alive || *alive == nullptr) {
                return S_OK;
            }
            return ((*alive)->*member)(args...);
        });
}

Result<void> WebViewHost::start(WebEnvironments& environments) {
    return environments.request(
        settings_.proxy,
        [self = std::weak_ptr(self_)](Result<ComPtr<ICoreWebView2Environment>> environment) {
            if (const auto alive = self.lock(); alive && *alive != nullptr) {
                (*alive)->environment_ready(std::move(environment));
            }
        });
}

void WebViewHost::environment_ready(Result<ComPtr<ICoreWebView2Environment>> environment) {
    if (!environment) {
        failure_ = environment.error();
        return;
    }
    environment_ = std::move(*environment);
    const auto completed = make_handler<ControllerCompleted>(
        [self = std::weak_ptr(self_)](HRESULT result, ICoreWebView2Controller* controller) {
            if (const auto alive = self.lock(); alive && *alive != nullptr) {
                (*alive)->controller_ready(result, controller);
            } else if (controller != nullptr) {
                controller->Close();  // its window is gone
            }
            return S_OK;
        });
    if (const HRESULT asked = environment_->CreateCoreWebView2Controller(parent_, completed.Get());
        FAILED(asked)) {
        failure_ = fmt::format("WebView2-Ansicht nicht erstellt: {}", hresult_text(asked));
    }
}

void WebViewHost::controller_ready(HRESULT result, ICoreWebView2Controller* controller) {
    if (FAILED(result) || controller == nullptr) {
        failure_ = fmt::format("WebView2-Ansicht nicht erstellt: {}",
                               hresult_text(FAILED(result) ? result : E_POINTER));
        return;
    }
    controller_ = controller;
    if (const HRESULT got = controller_->get_CoreWebView2(&web_view_); FAILED(got)) {
        failure_ = fmt::format("WebView2-Ansicht nicht erstellt: {}", hresult_text(got));
        return;
    }
    EventRegistrationToken token{};
    web_view_->add_NavigationStarting(
        handler_of<NavigationStarting>(&WebViewHost::navigation_starting).Get(), &token);
    web_view_->add_WebMessageReceived(
        handler_of<WebMessageReceived>(&WebViewHost::web_message).Get(), &token);
    web_view_->add_NewWindowRequested(
        handler_of<NewWindowRequested>(&WebViewHost::new_window).Get(), &token);
    web_view_->AddWebResourceRequestedFilter(LOCAL_CONTENT_FILTER,
                                             COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    web_view_->add_WebResourceRequested(
        handler_of<WebResourceRequested>(&WebViewHost::resource_requested).Get(), &token);
    if (wants_authentication_) {
        (void)subscribe_authentication();  // an old runtime leaves the requests to itself
    }
    fit();
    const auto added = make_handler<ScriptAdded>(
        [self = std::weak_ptr(self_)](HRESULT /*result*/, LPCWSTR /*id*/) {
            if (const auto alive = self.lock(); alive && *alive != nullptr) {
                (*alive)->script_added();
            }
            return S_OK;
        });
    web_view_->AddScriptToExecuteOnDocumentCreated(
        widen(start_script(settings_.page_script)).c_str(), added.Get());
}

void WebViewHost::script_added() {
    scripts_ready_ = true;
    if (waiting_load_) {
        load(*std::exchange(waiting_load_, std::nullopt));
    }
}

void WebViewHost::fit() {
    if (!controller_) {
        return;
    }
    RECT client{};
    GetClientRect(parent_, &client);
    controller_->put_Bounds(client);
    // A web view no one sees is told so: the runtime then throttles its page.
    const bool seen = IsWindowVisible(parent_) != FALSE && IsIconic(parent_) == FALSE;
    controller_->put_IsVisible(seen ? TRUE : FALSE);
}

Result<void> WebViewHost::navigate(const url::Url& address) {
    if (!failure_.empty()) {
        return fail(failure_);
    }
    if (!events_.navigation_requested(settings_.label, address)) {
        return {};
    }
    load(web_view_address(address));
    return {};
}

void WebViewHost::load(const std::string& address) {
    if (!scripts_ready_) {
        waiting_load_ = address;
        return;
    }
    allowed_ = address;
    web_view_->Navigate(widen(address).c_str());
}

std::string WebViewHost::current_url() const {
    LPWSTR source = nullptr;
    if (!web_view_ || FAILED(web_view_->get_Source(&source))) {
        return "about:blank";
    }
    return framework_address(take_text(source));
}

void WebViewHost::deliver_event(const std::string& event, const std::string& payload_json) {
    if (web_view_) {  // a page that never loaded listens to nothing
        web_view_->ExecuteScript(widen(dispatch_script(event, payload_json)).c_str(), nullptr);
    }
}

Result<void> WebViewHost::attach_authentication() {
    wants_authentication_ = true;
    return web_view_ ? subscribe_authentication() : Result<void>{};
}

Result<void> WebViewHost::subscribe_authentication() {
    if (authentication_attached_) {
        return {};
    }
    ComPtr<ICoreWebView2_10> newer;
    if (FAILED(web_view_->QueryInterface(IID_ICoreWebView2_10,
                                         reinterpret_cast<void**>(newer.GetAddressOf())))) {
        return fail("die WebView2-Laufzeit ist zu alt fuer die Anmeldung am Proxy");
    }
    EventRegistrationToken token{};
    newer->add_BasicAuthenticationRequested(
        handler_of<BasicAuthenticationRequested>(&WebViewHost::basic_authentication).Get(), &token);
    authentication_attached_ = true;
    return {};
}

HRESULT WebViewHost::navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
    LPWSTR uri = nullptr;
    args->get_Uri(&uri);
    const std::string address = take_text(uri);
    bool allowed = !allowed_.empty() && address == allowed_;
    allowed_.clear();
    if (!allowed) {
        auto parsed = url::parse(framework_address(address));
        // An address our parser refuses is no one's to decide about: it does not load.
        allowed = parsed && events_.navigation_requested(settings_.label, *parsed);
    }
    if (!allowed) {
        return args->put_Cancel(TRUE);
    }
    started_ = address;
    return S_OK;
}

HRESULT WebViewHost::web_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
    LPWSTR json = nullptr;
    if (FAILED(args->get_WebMessageAsJson(&json))) {
        return S_OK;
    }
    const auto request = request_of(take_text(json));
    if (!request) {
        return S_OK;  // not the transport's
    }
    // The page's address is the web view's own, never what the message says.
    const std::string page_address = current_url();
    events_.page_message(
        settings_.label, page_address, request->request,
        [self = std::weak_ptr(self_), run_on_main = run_on_main_, asker = origin_of(page_address),
         id = request->id](std::string reply) {
            run_on_main([self, asker, id, reply = std::move(reply)] {
                const auto alive = self.lock();
                // A reply goes to the origin that asked: once the web view shows
                // another one, the page that asked is gone, and its answer is no
                // one else's.
                if (!alive || *alive == nullptr || !(*alive)->web_view_ ||
                    origin_of((*alive)->current_url()) != asker) {
                    return;
                }
                (*alive)->web_view_->PostWebMessageAsJson(widen(reply_message(id, reply)).c_str());
            });
        });
    return S_OK;
}

HRESULT WebViewHost::resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    LPWSTR uri = nullptr;
    if (FAILED(args->get_Request(&request)) || FAILED(request->get_Uri(&uri))) {
        return S_OK;
    }
    const std::string address = take_text(uri);
    const auto path = local_path(framework_address(address));
    if (!path) {
        return S_OK;  // not local content after all: the filter's pattern is wider
    }
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL;
    args->get_ResourceContext(&context);
    // Local content is for local pages, and for the top document's navigation to it that was
    // let go; a remote page gets none of it, neither as a resource nor in a frame.
    const bool for_local_page = local_path(current_url()).has_value();
    const bool top_document =
        context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT && address == started_;
    const LocalResponse local =
        for_local_page || top_document ? events_.local_request(*path) : forbidden();

    ComPtr<IStream> content;
    *content.GetAddressOf() = SHCreateMemStream(reinterpret_cast<const BYTE*>(local.body.data()),
                                                static_cast<UINT>(local.body.size()));
    ComPtr<ICoreWebView2WebResourceResponse> response;
    if (FAILED(environment_->CreateWebResourceResponse(content.Get(), local.status,
                                                       reason_of(local.status),
                                                       local_headers(local).c_str(), &response))) {
        return S_OK;
    }
    return args->put_Response(response.Get());
}

HRESULT WebViewHost::new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
    LPWSTR uri = nullptr;
    args->get_Uri(&uri);
    if (auto parsed = url::parse(framework_address(take_text(uri)))) {
        events_.new_window_requested(settings_.label, *parsed);
    }
    return args->put_Handled(TRUE);  // the framework opens no window
}

HRESULT WebViewHost::basic_authentication(
    ICoreWebView2BasicAuthenticationRequestedEventArgs* args) {
    LPWSTR uri = nullptr;
    LPWSTR challenge = nullptr;
    args->get_Uri(&uri);
    args->get_Challenge(&challenge);
    const std::string address = take_text(uri);
    const std::string asked = take_text(challenge);
    // Credentials that were refused once are not given again: they would be refused forever.
    const std::string request_key = address + "\n" + asked;
    auto parsed = url::parse(address);
    if (!parsed || answered_.contains(request_key)) {
        return S_OK;  // the runtime's own handling
    }
    const bool for_proxy =
        settings_.proxy &&
        to_lower_ascii(parsed->hostname()) == to_lower_ascii(settings_.proxy->hostname()) &&
        port_of(*parsed) == port_of(*settings_.proxy);
    const AuthRequest request{.for_proxy = for_proxy,
                              .host = std::string(parsed->hostname()),
                              .port = port_of(*parsed),
                              .realm = realm_of(asked)};
    const auto credentials = events_.authentication_requested(settings_.label, request);
    if (!credentials) {
        return S_OK;
    }
    ComPtr<ICoreWebView2BasicAuthenticationResponse> response;
    if (FAILED(args->get_Response(&response))) {
        return S_OK;
    }
    response->put_UserName(widen(credentials->username).c_str());
    response->put_Password(widen(credentials->password).c_str());
    answered_.insert(request_key);
    return S_OK;
}

}  // namespace korvane::framework::win32
