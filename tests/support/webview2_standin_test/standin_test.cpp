// The stand-in WebView2 runtime, loaded by name and driven as a backend will drive it: an
// environment with options, a controller in a real window, completion handlers through the
// message loop, the page's and the network's events, and every object let go at the end.

// The other Windows headers need the types of windows.h before them.
// clang-format off
#include <windows.h>
#include <shlwapi.h>
#include <WebView2.h>
#include <wrl/client.h>
// clang-format on

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "support/message_pump.hpp"
#include "support/webview2_standin.hpp"
#include "support/webview2_standin_test/caller_objects.hpp"
#include "support/windows_text.hpp"

namespace korvane::testing {
namespace {

using Microsoft::WRL::ComPtr;

using CreateEnvironment =
    HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

nlohmann::json standin_state() {
    char* text = standin_record();
    auto state = nlohmann::json::parse(text);
    CoTaskMemFree(text);
    return state;
}

// A backend's start: the loader's entry by name from the DLL, an environment with the proxy's
// argument, a controller in a plain window, its web view.
class StandInRuntime : public ::testing::Test {
  protected:
    void SetUp() override {
        // Message-only: Wine runs the tests without a display, where it makes no other window.
        window_ = CreateWindowExW(0, L"STATIC", L"web view", 0, 0, 0, 640, 480, HWND_MESSAGE,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window_, nullptr);
        module_ = LoadLibraryW(L"webview2_standin.dll");
        ASSERT_NE(module_, nullptr);
        // Through void*: FARPROC names no signature, and casting it to one straight warns.
        create_ = reinterpret_cast<CreateEnvironment>(reinterpret_cast<void*>(
            GetProcAddress(module_, "CreateCoreWebView2EnvironmentWithOptions")));
        ASSERT_NE(create_, nullptr);
    }

    void TearDown() override {
        if (controller_) {
            controller_->Close();
        }
        web_view_.Reset();
        controller_.Reset();
        environment_.Reset();
        pump_messages();
        EXPECT_EQ(standin_live_objects(), 0) << "the stand-in's objects are all released";
        EXPECT_EQ(live_caller_objects, 0) << "the stand-in let go of every handler given";
        DestroyWindow(window_);
        FreeLibrary(module_);
    }

    HRESULT create_environment(const std::wstring& arguments) {
        HRESULT result = E_PENDING;
        const auto options = framework::win32::make_com<EnvironmentOptions>(arguments, L"de-DE");
        const HRESULT called = create_(
            nullptr, L"C:\\users\\korvane\\webview", options.Get(),
            handler<EnvironmentCompleted>([&](HRESULT error, ICoreWebView2Environment* made) {
                result = error;
                environment_ = made;
                return S_OK;
            }).Get());
        EXPECT_EQ(called, S_OK);
        EXPECT_EQ(result, E_PENDING) << "the handler runs from the loop, not inside the call";
        EXPECT_TRUE(pump_until([&] { return result != E_PENDING; }));
        return result;
    }

    HRESULT create_controller() {
        HRESULT result = E_PENDING;
        EXPECT_EQ(environment_->CreateCoreWebView2Controller(
                      window_, handler<ControllerCompleted>([&](HRESULT error,
                                                                ICoreWebView2Controller* made) {
                                   result = error;
                                   controller_ = made;
                                   return S_OK;
                               }).Get()),
                  S_OK);
        EXPECT_EQ(result, E_PENDING) << "the handler runs from the loop, not inside the call";
        EXPECT_TRUE(pump_until([&] { return result != E_PENDING; }));
        if (controller_) {
            EXPECT_EQ(controller_->get_CoreWebView2(&web_view_), S_OK);
        }
        return result;
    }

    void start() {
        ASSERT_EQ(create_environment(L"--proxy-server=http://127.0.0.1:3128"), S_OK);
        ASSERT_EQ(create_controller(), S_OK);
        ASSERT_NE(web_view_, nullptr);
    }

    HWND window_ = nullptr;
    HMODULE module_ = nullptr;
    CreateEnvironment create_ = nullptr;
    ComPtr<ICoreWebView2Environment> environment_;
    ComPtr<ICoreWebView2Controller> controller_;
    ComPtr<ICoreWebView2> web_view_;
};

TEST_F(StandInRuntime, RecordsTheOptionsAndTheControllersPlacement) {
    start();
    RECT bounds{10, 20, 630, 470};
    EXPECT_EQ(controller_->put_Bounds(bounds), S_OK);
    EXPECT_EQ(controller_->put_IsVisible(FALSE), S_OK);
    RECT read{};
    EXPECT_EQ(controller_->get_Bounds(&read), S_OK);
    EXPECT_EQ(read.right, 630);

    const auto state = standin_state();
    const auto& environment = state["environments"][0];
    EXPECT_EQ(environment["additional_browser_arguments"], "--proxy-server=http://127.0.0.1:3128");
    EXPECT_EQ(environment["user_data_folder"], "C:\\users\\korvane\\webview");
    EXPECT_EQ(environment["language"], "de-DE");
    const auto& view = state["web_views"][0];
    EXPECT_EQ(view["parent_window"], reinterpret_cast<std::uintptr_t>(window_));
    EXPECT_EQ(view["bounds"], nlohmann::json({10, 20, 630, 470}));
    EXPECT_EQ(view["visible"], false);
    EXPECT_EQ(view["source"], "about:blank");
}

TEST_F(StandInRuntime, AnswersItsInterfacesAndRefusesOthers) {
    start();
    struct Case {
        const IID* id;
        HRESULT expected;
    };
    const Case cases[] = {{&IID_ICoreWebView2, S_OK},
                          {&IID_ICoreWebView2_2, S_OK},
                          {&IID_ICoreWebView2_10, S_OK},
                          {&IID_ICoreWebView2Controller, E_NOINTERFACE},
                          {&IID_ICoreWebView2Environment, E_NOINTERFACE},
                          {&IID_ICoreWebView2Settings, E_NOINTERFACE}};
    for (const auto& [id, expected] : cases) {
        void* got = reinterpret_cast<void*>(1);
        EXPECT_EQ(web_view_->QueryInterface(*id, &got), expected);
        EXPECT_EQ(got == nullptr, expected == E_NOINTERFACE);
        if (got != nullptr) {
            static_cast<IUnknown*>(got)->Release();
        }
    }
    ComPtr<ICoreWebView2_10> newest;
    EXPECT_EQ(controller_->QueryInterface(IID_ICoreWebView2_10, &newest), E_NOINTERFACE);
}

TEST_F(StandInRuntime, PlaysAnOlderRuntimeWithoutTheNewestInterface) {
    standin_offer_web_view_version(9);
    start();
    ComPtr<ICoreWebView2_9> nine;
    ComPtr<ICoreWebView2_10> ten;
    EXPECT_EQ(web_view_->QueryInterface(IID_ICoreWebView2_9, &nine), S_OK);
    EXPECT_EQ(web_view_->QueryInterface(IID_ICoreWebView2_10, &ten), E_NOINTERFACE);
}

TEST_F(StandInRuntime, FailsTheCreationATestAsksToFail) {
    standin_fail_next(STANDIN_ENVIRONMENT, E_ACCESSDENIED);
    EXPECT_EQ(create_environment(L""), E_ACCESSDENIED);
    EXPECT_EQ(environment_, nullptr);
    ASSERT_EQ(create_environment(L""), S_OK) << "a failure is taken once";
    standin_fail_next(STANDIN_CONTROLLER, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(create_controller(), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(controller_, nullptr);

    HWND gone = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    DestroyWindow(gone);
    EXPECT_EQ(environment_->CreateCoreWebView2Controller(
                  gone, handler<ControllerCompleted>([](auto, auto*) { return S_OK; }).Get()),
              E_INVALIDARG);
}

TEST_F(StandInRuntime, RunsScriptsCompletionsThroughTheLoop) {
    start();
    std::wstring id;
    EXPECT_EQ(web_view_->AddScriptToExecuteOnDocumentCreated(
                  L"window.__KORVANE = 1;", handler<ScriptAdded>([&](HRESULT error, LPCWSTR got) {
                                                EXPECT_EQ(error, S_OK);
                                                id = got;
                                                return S_OK;
                                            }).Get()),
              S_OK);
    EXPECT_TRUE(id.empty()) << "the handler runs from the loop, not inside the call";
    ASSERT_TRUE(pump_until([&] { return !id.empty(); }));
    EXPECT_EQ(standin_state()["web_views"][0]["scripts"],
              nlohmann::json::parse(R"([{"id": ")" + utf8(id) +
                                    R"(", "script": "window.__KORVANE = 1;"}])"));
    EXPECT_EQ(web_view_->RemoveScriptToExecuteOnDocumentCreated(id.c_str()), S_OK);
    EXPECT_EQ(standin_state()["web_views"][0]["scripts"], nlohmann::json::array());
}

TEST_F(StandInRuntime, NavigationStartsAreRaisedAndACancelKeepsTheSource) {
    start();
    EventRegistrationToken token{};
    ASSERT_EQ(web_view_->add_NavigationStarting(
                  handler<NavigationStarting>([](ICoreWebView2*,
                                                 ICoreWebView2NavigationStartingEventArgs* args) {
                      LPWSTR uri = nullptr;
                      args->get_Uri(&uri);
                      const bool blocked = std::wstring(uri).find(L"blocked") != std::wstring::npos;
                      CoTaskMemFree(uri);
                      return args->put_Cancel(blocked ? TRUE : FALSE);
                  }).Get(),
                  &token),
              S_OK);

    ASSERT_EQ(web_view_->Navigate(L"https://app.korvane.test/"), S_OK);
    EXPECT_FALSE(standin_state()["web_views"][0].contains("navigation_starts"))
        << "the navigation starts from the loop, after the call";
    ASSERT_TRUE(
        pump_until([] { return standin_state()["web_views"][0].contains("navigation_starts"); }));
    EXPECT_EQ(standin_start_navigation(0, L"https://blocked.test/", TRUE), S_OK);

    const auto view = standin_state()["web_views"][0];
    EXPECT_EQ(view["navigations"],
              nlohmann::json::parse(R"([{"uri": "https://app.korvane.test/"}])"));
    EXPECT_EQ(view["navigation_starts"], nlohmann::json::parse(R"([
        {"uri": "https://app.korvane.test/", "user_initiated": false, "cancelled": false},
        {"uri": "https://blocked.test/", "user_initiated": true, "cancelled": true}])"));
    EXPECT_EQ(view["source"], "https://app.korvane.test/");
    LPWSTR source = nullptr;
    ASSERT_EQ(web_view_->get_Source(&source), S_OK);
    EXPECT_STREQ(source, L"https://app.korvane.test/");
    CoTaskMemFree(source);
}

TEST_F(StandInRuntime, CarriesWebMessagesBothWays) {
    start();
    std::vector<std::string> received;
    EventRegistrationToken token{};
    ASSERT_EQ(web_view_->add_WebMessageReceived(
                  handler<WebMessageReceived>([&](ICoreWebView2*,
                                                  ICoreWebView2WebMessageReceivedEventArgs* args) {
                      LPWSTR source = nullptr;
                      LPWSTR json = nullptr;
                      LPWSTR text = nullptr;
                      args->get_Source(&source);
                      args->get_WebMessageAsJson(&json);
                      const HRESULT as_text = args->TryGetWebMessageAsString(&text);
                      received.push_back(utf8(source) + " " + utf8(json) + " " +
                                         (SUCCEEDED(as_text) ? utf8(text) : "(no text)"));
                      CoTaskMemFree(source);
                      CoTaskMemFree(json);
                      CoTaskMemFree(text);
                      return S_OK;
                  }).Get(),
                  &token),
              S_OK);
    EXPECT_EQ(standin_send_web_message(0, L"korvane://localhost", L"\"grüß\""), S_OK);
    EXPECT_EQ(standin_send_web_message(0, L"https://app.korvane.test", L"{\"cmd\":1}"), S_OK);
    EXPECT_EQ(received,
              (std::vector<std::string>{"korvane://localhost \"grüß\" grüß",
                                        "https://app.korvane.test {\"cmd\":1} (no text)"}));

    ComPtr<ICoreWebView2Settings> settings;
    ASSERT_EQ(web_view_->get_Settings(&settings), S_OK);
    ASSERT_EQ(settings->put_IsWebMessageEnabled(FALSE), S_OK);
    EXPECT_EQ(standin_send_web_message(0, L"korvane://localhost", L"2"), S_FALSE);
    EXPECT_EQ(received.size(), 2U) << "no message while web messages are off";

    EXPECT_EQ(web_view_->PostWebMessageAsJson(L"{\"event\": \"korvane://paired\"}"), S_OK);
    EXPECT_EQ(web_view_->PostWebMessageAsJson(L"{not json"), E_INVALIDARG);
    EXPECT_EQ(web_view_->PostWebMessageAsString(L"plain"), S_OK);
    EXPECT_EQ(standin_state()["web_views"][0]["posted"], nlohmann::json::parse(R"([
        {"json": "{\"event\": \"korvane://paired\"}"}, {"string": "plain"}])"));

    EXPECT_EQ(web_view_->remove_WebMessageReceived(token), S_OK);
    settings->put_IsWebMessageEnabled(TRUE);
    EXPECT_EQ(standin_send_web_message(0, L"korvane://localhost", L"3"), S_OK);
    EXPECT_EQ(received.size(), 2U) << "a removed handler hears nothing";
}

TEST_F(StandInRuntime, ServesFilteredRequestsWithTheHandlersResponse) {
    start();
    ComPtr<ICoreWebView2Deferral> deferral;
    bool defer = false;
    EventRegistrationToken token{};
    ASSERT_EQ(web_view_->AddWebResourceRequestedFilter(L"korvane://localhost/*",
                                                       COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
              S_OK);
    ASSERT_EQ(
        web_view_->add_WebResourceRequested(
            handler<WebResourceRequested>([&](ICoreWebView2*,
                                              ICoreWebView2WebResourceRequestedEventArgs* args) {
                ComPtr<ICoreWebView2WebResourceRequest> request;
                args->get_Request(&request);
                LPWSTR uri = nullptr;
                request->get_Uri(&uri);
                const std::string body = "<p>" + utf8(uri) + "</p>";
                CoTaskMemFree(uri);
                ComPtr<IStream> content;
                *content.GetAddressOf() = SHCreateMemStream(
                    reinterpret_cast<const BYTE*>(body.data()), static_cast<UINT>(body.size()));
                ComPtr<ICoreWebView2WebResourceResponse> response;
                environment_->CreateWebResourceResponse(
                    content.Get(), 200, L"OK",
                    L"Content-Type: text/html\r\nContent-Security-Policy: default-src 'self'",
                    &response);
                if (defer) {
                    args->GetDeferral(&deferral);
                }
                return args->put_Response(response.Get());
            }).Get(),
            &token),
        S_OK);

    EXPECT_EQ(standin_request_resource(0, L"korvane://localhost/index.html", L"GET",
                                       COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT),
              S_OK);
    EXPECT_EQ(standin_request_resource(0, L"https://app.korvane.test/", L"GET",
                                       COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT),
              S_OK);
    defer = true;
    EXPECT_EQ(standin_request_resource(0, L"korvane://localhost/later.js", L"GET",
                                       COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT),
              S_OK);
    auto resources = standin_state()["web_views"][0]["resources"];
    ASSERT_EQ(resources.size(), 3U);
    EXPECT_EQ(resources[0]["answer"], "response");
    EXPECT_EQ(resources[0]["response"], nlohmann::json::parse(R"({
        "status": 200, "reason": "OK",
        "headers": [["Content-Type", "text/html"], ["Content-Security-Policy", "default-src 'self'"]],
        "body": "<p>korvane://localhost/index.html</p>"})"));
    EXPECT_EQ(resources[1]["answer"], "network") << "no filter catches it";
    EXPECT_EQ(resources[2]["answer"], "deferred") << "the deferral is not completed yet";

    ASSERT_NE(deferral, nullptr);
    EXPECT_EQ(deferral->Complete(), S_OK);
    EXPECT_EQ(deferral->Complete(), HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
    resources = standin_state()["web_views"][0]["resources"];
    EXPECT_EQ(resources[2]["answer"], "response");
    EXPECT_EQ(resources[2]["response"]["body"], "<p>korvane://localhost/later.js</p>");
    deferral.Reset();

    EXPECT_EQ(web_view_->RemoveWebResourceRequestedFilter(L"korvane://localhost/*",
                                                          COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
              S_OK);
    EXPECT_EQ(web_view_->RemoveWebResourceRequestedFilter(L"korvane://localhost/*",
                                                          COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
              E_INVALIDARG);
    EXPECT_EQ(standin_request_resource(0, L"korvane://localhost/index.html", L"GET",
                                       COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT),
              S_OK);
    EXPECT_EQ(standin_state()["web_views"][0]["resources"][3]["answer"], "network");
}

TEST_F(StandInRuntime, AnswersNewWindowsAndProxyChallengesWithWhatTheHandlersSet) {
    start();
    ComPtr<ICoreWebView2_10> newest;
    ASSERT_EQ(web_view_->QueryInterface(IID_ICoreWebView2_10, &newest), S_OK);
    EventRegistrationToken token{};
    ASSERT_EQ(web_view_->add_NewWindowRequested(
                  handler<NewWindowRequested>([](ICoreWebView2*,
                                                 ICoreWebView2NewWindowRequestedEventArgs* args) {
                      return args->put_Handled(TRUE);
                  }).Get(),
                  &token),
              S_OK);
    ASSERT_EQ(newest->add_BasicAuthenticationRequested(
                  handler<BasicAuthenticationRequested>(
                      [](ICoreWebView2*, ICoreWebView2BasicAuthenticationRequestedEventArgs* args) {
                          ComPtr<ICoreWebView2BasicAuthenticationResponse> response;
                          args->get_Response(&response);
                          response->put_UserName(L"jörg");
                          return response->put_Password(L"geheim");
                      })
                      .Get(),
                  &token),
              S_OK);
    newest.Reset();

    EXPECT_EQ(standin_request_new_window(0, L"https://example.org/", TRUE), S_OK);
    EXPECT_EQ(
        standin_request_basic_authentication(0, L"http://127.0.0.1:3128", L"Basic realm=\"proxy\""),
        S_OK);
    const auto view = standin_state()["web_views"][0];
    EXPECT_EQ(view["new_windows"], nlohmann::json::parse(R"([{"uri": "https://example.org/",
        "user_initiated": true, "answer": "answered", "handled": true, "new_window": false}])"));
    EXPECT_EQ(view["authentications"], nlohmann::json::parse(R"([{"uri": "http://127.0.0.1:3128",
        "challenge": "Basic realm=\"proxy\"", "answer": "answered", "cancelled": false,
        "user_name": "jörg", "password": "geheim"}])"));
}

TEST_F(StandInRuntime, RefusesCallsFromAnotherThread) {
    start();
    HRESULT navigated = S_OK;
    HRESULT placed = S_OK;
    std::thread([&] {
        navigated = web_view_->Navigate(L"https://app.korvane.test/");
        placed = controller_->put_IsVisible(FALSE);
    }).join();
    EXPECT_EQ(navigated, RPC_E_WRONG_THREAD);
    EXPECT_EQ(placed, RPC_E_WRONG_THREAD);
    EXPECT_FALSE(standin_state()["web_views"][0].contains("navigations"));
}

TEST_F(StandInRuntime, ClosingLetsGoOfTheHandlersAndEndsThePlay) {
    start();
    EventRegistrationToken token{};
    ASSERT_EQ(web_view_->add_WebMessageReceived(
                  handler<WebMessageReceived>([](auto*, auto*) { return S_OK; }).Get(), &token),
              S_OK);
    ASSERT_EQ(web_view_->add_NavigationStarting(
                  handler<NavigationStarting>([](auto*, auto*) { return S_OK; }).Get(), &token),
              S_OK);
    EXPECT_EQ(live_caller_objects, 2);
    ASSERT_EQ(controller_->Close(), S_OK);
    EXPECT_EQ(live_caller_objects, 0) << "closed, while the caller still holds the web view";
    EXPECT_EQ(web_view_->Navigate(L"https://app.korvane.test/"),
              HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
    EXPECT_EQ(standin_send_web_message(0, L"korvane://localhost", L"1"),
              HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
    EXPECT_EQ(standin_state()["web_views"][0]["closed"], true);
}

}  // namespace
}  // namespace korvane::testing
