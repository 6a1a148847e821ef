#pragma once
// Links of a URL scheme: making the running program's executable the current user's default
// handler of the scheme, so that the desktop starts it with the link as its argument (on Linux
// an XDG desktop entry for x-scheme-handler/SCHEME made the default in mimeapps.list, on
// Windows the key HKCU\Software\Classes\SCHEME).

#include <string_view>

#include "platform/desktop_app.hpp"
#include "platform/result.hpp"

namespace korvane {

Result<void> register_url_scheme(const DesktopApp& app, std::string_view scheme);

}  // namespace korvane
