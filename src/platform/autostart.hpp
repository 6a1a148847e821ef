#pragma once
// Start at login for the current user: an entry that starts the running program's executable,
// without arguments, when the user logs in (on Linux an XDG autostart desktop entry, on
// Windows a value of HKCU\Software\Microsoft\Windows\CurrentVersion\Run).

#include "platform/desktop_app.hpp"
#include "platform/result.hpp"

namespace korvane {

Result<bool> autostart_enabled(const DesktopApp& app);
Result<void> enable_autostart(const DesktopApp& app);
// Removing an entry that is not there succeeds.
Result<void> disable_autostart(const DesktopApp& app);

}  // namespace korvane
