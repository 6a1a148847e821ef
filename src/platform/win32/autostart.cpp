#include "platform/autostart.hpp"

#include "platform/executable.hpp"
#include "platform/wide.hpp"
#include "platform/win32/registry.hpp"

namespace korvane {
namespace {

// Windows starts every program named by a value of this key when the user logs in.
constexpr std::wstring_view RUN_KEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

}  // namespace

Result<bool> autostart_enabled(const DesktopApp& app) {
    auto value = user_registry_text(RUN_KEY, widen(app.name));
    if (!value) {
        return std::unexpected(value.error());
    }
    return value->has_value();
}

Result<void> enable_autostart(const DesktopApp& app) {
    auto executable = current_executable();
    if (!executable) {
        return std::unexpected(executable.error());
    }
    return set_user_registry_text(RUN_KEY, widen(app.name), L"\"" + executable->native() + L"\"");
}

Result<void> disable_autostart(const DesktopApp& app) {
    return delete_user_registry_value(RUN_KEY, widen(app.name));
}

}  // namespace korvane
