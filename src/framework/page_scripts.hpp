#pragma once
// The framework's scripts for pages (page/*.js, compiled in by the build).

#include <string_view>

namespace korvane::framework {

// window.__KORVANE__ on top of the backend's transport; every page gets it.
extern const std::string_view BRIDGE_PAGE_SCRIPT;
// The dialog plugin's alert and confirm.
extern const std::string_view DIALOG_PAGE_SCRIPT;
// The URL opener's handling of new-tab links.
extern const std::string_view OPENER_PAGE_SCRIPT;

}  // namespace korvane::framework
