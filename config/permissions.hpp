#pragma once
// Who may call what: the permission sets of the two windows and the opener's scope.
//
// Window `main` shows the local page and may use the framework's read-only and event
// operations, its dialogs, the opener, start at login, the deep-link start links and the
// updater. Window `app` shows the service's web application and may only drag, minimize,
// maximize, restore and close itself and ask whether it is maximized. The program's own
// commands are in neither set: only local content reaches them.

#include <string>
#include <vector>

#include "framework/permissions.hpp"

namespace korvane {

framework::PermissionSet local_page_permissions();
framework::PermissionSet remote_app_permissions();
std::vector<std::string> opener_url_scope();

// Both sets as one table.
framework::PermissionTable permission_table();

}  // namespace korvane
