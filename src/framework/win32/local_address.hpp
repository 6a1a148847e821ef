#pragma once
// Local content in a web view of WebView2. The framework serves it as app://localhost/, a
// scheme of its own; WebView2 registers schemes only through options objects of newer
// runtimes, so the web view loads it from the reserved host https://app.localhost/ instead,
// whose every request the backend answers itself (WebResourceRequested) before any network
// sees it. A .localhost host never leaves the machine, https makes the pages a secure
// context, and the origin has no port: https://app.localhost:8443/ is the network's.
//
// What the web view reports is translated back before the framework sees it, so that the
// framework's rules (the permission table, the navigation rules) see app://localhost as on
// every other backend.

#include <optional>
#include <string>
#include <string_view>

#include "framework/embedded_assets.hpp"
#include "url/url.hpp"

namespace korvane::framework::win32 {

// The filter of WebResourceRequested that catches every request of local content.
inline constexpr wchar_t LOCAL_CONTENT_FILTER[] = L"https://app.localhost/*";

// The address to give the web view for an address of the framework.
std::string web_view_address(const url::Url& address);
// The framework's form of an address the web view reports: app://localhost/PATH for local
// content, any other address as it stands.
std::string framework_address(std::string_view address);
// The path of local content the framework's address names; none for another address.
std::optional<std::string> local_path(std::string_view framework_address);

// The response headers of local content, as CreateWebResourceResponse takes them.
std::wstring local_headers(const LocalResponse& response);

}  // namespace korvane::framework::win32
