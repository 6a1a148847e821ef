#pragma once
// The backend's half of the page bridge in WebView2: the script that defines
// window.__KORVANE_IPC__(text) -> Promise<text> in a top document on top of the web view's
// own channel (window.chrome.webview.postMessage and its "message" events), and the forms of
// the messages on it. A request goes out as {"id": N, "request": TEXT}; its reply comes back
// through PostWebMessageAsJson as {"id": N, "reply": TEXT}, and the script settles the promise
// of that id.
//
// The runtime hands the web view's WebMessageReceived only what the top document posts (a
// frame's messages go to the frame's own event), so no secret is needed to tell them apart as
// on WebKit. The runtime runs a document's scripts in its frames too: the whole start script
// runs only where the window is the top one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::framework::win32 {

struct PageRequest {
    std::uint64_t id = 0;
    std::string request;
};

// The start script of every document: the transport, then `page_script` (the framework's and
// the window's own), in the top document only.
std::string start_script(std::string_view page_script);
// The request in a message as WebMessageAsJson gives it; none for another message.
std::optional<PageRequest> request_of(std::string_view message_json);
// The message that answers request `id`.
std::string reply_message(std::uint64_t id, std::string_view reply);
// The script that hands an event to the page's window.__KORVANE_DISPATCH__.
std::string dispatch_script(std::string_view event, std::string_view payload_json);

}  // namespace korvane::framework::win32
