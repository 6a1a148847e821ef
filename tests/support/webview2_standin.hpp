#pragma once
// The stand-in WebView2 runtime (tests/support/webview2-standin), a DLL that a Windows test
// loads in place of the SDK's WebView2Loader.dll: it exports the loader's
// CreateCoreWebView2EnvironmentWithOptions and plays the runtime behind it from the SDK's own
// interfaces. Through these functions a test reads what the caller did and plays the page and
// the network. Call them on the thread of the web views; the handlers of the events they raise
// run inside the call.

#include <windows.h>

extern "C" {

// Everything recorded, as a JSON text in UTF-8 that the caller frees with CoTaskMemFree:
//   {"environments": [{"browser_folder", "user_data_folder", "additional_browser_arguments",
//                      "language"}, ...],
//    "web_views": [{"environment", "source", "closed",
//                   "parent_window", "visible", "bounds": [left, top, right, bottom], "zoom",
//                   "navigations": [{"uri"} or {"html"}, ...],     the caller's Navigate...
//                   "navigation_starts": [{"uri", "user_initiated", "cancelled"}, ...],
//                   "scripts": [{"id", "script"}, ...],            those still added
//                   "executed": [SCRIPT, ...],
//                   "posted": [{"json"} or {"string"}, ...],      messages to the page
//                   "filters": [{"uri", "context"}, ...],
//                   "resources": [{"uri", "method", "answer": "network" | "deferred" |
//                                  "response", "response": {"status", "reason",
//                                  "headers": [[NAME, VALUE], ...], "body"}}, ...],
//                   "new_windows": [{"uri", "user_initiated", "answer": "deferred" |
//                                    "answered", "handled", "new_window"}, ...],
//                   "authentications": [{"uri", "challenge", "answer": "deferred" |
//                                        "answered", "cancelled", "user_name", "password"}]},
//                  ...]}
// A list a web view never used is absent. Bytes of a body that are not UTF-8 read as U+FFFD.
char* standin_record(void);

// The stand-in's COM objects alive now, of every kind: 0 once the caller let go of all.
long standin_live_objects(void);

// The next creation of an environment (STANDIN_ENVIRONMENT) or a controller
// (STANDIN_CONTROLLER) fails: its handler gets `result` and no object.
enum { STANDIN_ENVIRONMENT = 0, STANDIN_CONTROLLER = 1 };
void standin_fail_next(int step, HRESULT result);

// Plays an older runtime: web views answer ICoreWebView2_N only up to N = `highest` (1 for
// ICoreWebView2 alone; 10, the default, for all up to ICoreWebView2_10).
void standin_offer_web_view_version(int highest);

// What the page and the network do in web view `view` (its index in the record). Each fails
// with HRESULT_FROM_WIN32(ERROR_NOT_FOUND) for a web view that is gone or closed; the outcome
// is the last entry of the matching list in the record.
//
// A navigation starts (NavigationStarting): unless a handler cancels it, the web view's source
// becomes `uri`.
HRESULT standin_start_navigation(int view, const wchar_t* uri, BOOL user_initiated);
// The page at origin `source` posts a message, `json` as postMessage serialised it
// (WebMessageReceived). S_FALSE, and no event, while the settings switch web messages off.
HRESULT standin_send_web_message(int view, const wchar_t* source, const wchar_t* json);
// The page requests a resource. Only a request that one of the caller's filters catches raises
// WebResourceRequested; the others, and those answered without a response, go to the network.
HRESULT standin_request_resource(int view, const wchar_t* uri, const wchar_t* method, int context);
// The page asks for a new window (NewWindowRequested).
HRESULT standin_request_new_window(int view, const wchar_t* uri, BOOL user_initiated);
// A server or a proxy asks for credentials (ICoreWebView2_10's BasicAuthenticationRequested):
// `uri` is the address asking (a proxy's own address for a proxy), `challenge` its
// authenticate header.
HRESULT standin_request_basic_authentication(int view, const wchar_t* uri,
                                             const wchar_t* challenge);
}
