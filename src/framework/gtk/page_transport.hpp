#pragma once
// The backend's half of the page bridge: the script that defines
// window.__KORVANE_IPC__(text) -> Promise<text> in a top document, on top of the web view's
// script-message handler with reply.
//
// Every frame of a page can post to that handler, and a message does not say which frame it
// came from. So the top document's script holds a secret of its window that it puts in front
// of every request, and a message without it is not taken as the top document's. The secret
// lives only in the script's closure; the page never sees it.

#include <optional>
#include <string>
#include <string_view>

namespace korvane::framework::gtk {

// The name of the script-message handler (window.webkit.messageHandlers.korvane).
inline constexpr std::string_view MESSAGE_HANDLER = "korvane";

class PageTransport {
  public:
    // A transport with a fresh random secret.
    PageTransport();

    // The script to run at the start of every top document, before the framework's own.
    std::string script() const;
    // The request carried by a message the top document's transport posted; none for any
    // other message.
    std::optional<std::string_view> request_of(std::string_view message) const;

  private:
    std::string secret_;
};

}  // namespace korvane::framework::gtk
