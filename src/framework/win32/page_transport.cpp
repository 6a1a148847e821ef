#include "framework/win32/page_transport.hpp"

#include <fmt/format.h>

#include "framework/json.hpp"

namespace korvane::framework::win32 {

std::string start_script(std::string_view page_script) {
    // The channel's functions are bound before any page script runs, so a page that replaces
    // them later cannot intercept the replies of the transport.
    return fmt::format(R"js(if (window === window.top) {{
(() => {{
  'use strict';
  const webview = window.chrome && window.chrome.webview;
  if (!webview) {{
    return;
  }}
  const post = webview.postMessage.bind(webview);
  const pending = new Map();
  let last = 0;
  webview.addEventListener('message', (event) => {{
    const message = event.data;
    if (!message || typeof message.id !== 'number' || !pending.has(message.id)) {{
      return;
    }}
    const settle = pending.get(message.id);
    pending.delete(message.id);
    settle(String(message.reply));
  }});
  Object.defineProperty(window, '__KORVANE_IPC__', {{
    configurable: false,
    enumerable: false,
    writable: false,
    value: (text) => {{
      if (typeof text !== 'string') {{
        return Promise.reject('__KORVANE_IPC__: request is not a string');
      }}
      return new Promise((settle) => {{
        last += 1;
        pending.set(last, settle);
        post({{ id: last, request: text }});
      }});
    }},
  }});
}})();
{}
}}
)js",
                       page_script);
}

std::optional<PageRequest> request_of(std::string_view message_json) {
    const Json message = Json::parse(message_json, nullptr, false);
    if (!message.is_object() || !message.contains("id") || !message.contains("request")) {
        return std::nullopt;
    }
    const Json& id = message["id"];
    const Json& request = message["request"];
    if (!id.is_number_unsigned() || !request.is_string()) {
        return std::nullopt;
    }
    return PageRequest{.id = id.get<std::uint64_t>(), .request = request.get<std::string>()};
}

std::string reply_message(std::uint64_t id, std::string_view reply) {
    return Json{{"id", id}, {"reply", reply}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string dispatch_script(std::string_view event, std::string_view payload_json) {
    return fmt::format("window.__KORVANE_DISPATCH__ && window.__KORVANE_DISPATCH__({}, {});",
                       Json(event).dump(-1, ' ', false, Json::error_handler_t::replace),
                       payload_json);
}

}  // namespace korvane::framework::win32
