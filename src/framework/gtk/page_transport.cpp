#include "framework/gtk/page_transport.hpp"

#include <fmt/format.h>

#include <random>

namespace korvane::framework::gtk {

PageTransport::PageTransport() {
    std::random_device random;  // the kernel's random source
    for (int word = 0; word < 4; ++word) {
        secret_ += fmt::format("{:08x}", random());
    }
}

std::string PageTransport::script() const {
    // The handler's postMessage is bound before any page script runs, so a page that replaces
    // it later cannot intercept the secret; only primitive strings are concatenated.
    return fmt::format(R"js((() => {{
  'use strict';
  const handler = window.webkit && window.webkit.messageHandlers &&
    window.webkit.messageHandlers.{handler};
  if (!handler) {{
    return;
  }}
  const post = handler.postMessage.bind(handler);
  const secret = '{secret}';
  Object.defineProperty(window, '__KORVANE_IPC__', {{
    configurable: false,
    enumerable: false,
    writable: false,
    value: (text) => (typeof text === 'string'
      ? post(secret + '\n' + text)
      : Promise.reject('__KORVANE_IPC__: request is not a string')),
  }});
}})();
)js",
                       fmt::arg("handler", MESSAGE_HANDLER), fmt::arg("secret", secret_));
}

std::optional<std::string_view> PageTransport::request_of(std::string_view message) const {
    if (message.size() <= secret_.size() || !message.starts_with(secret_) ||
        message[secret_.size()] != '\n') {
        return std::nullopt;
    }
    return message.substr(secret_.size() + 1);
}

}  // namespace korvane::framework::gtk
