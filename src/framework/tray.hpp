#pragma once
// The notification-area icon with its menu.

#include <functional>
#include <string>

#include "framework/image.hpp"
#include "framework/menu.hpp"

namespace korvane::framework {

class AppHandle;

// Called on the main thread with the id of the selected menu item.
using MenuEventHandler = std::function<void(AppHandle&, const std::string& id)>;

struct TrayIconSettings {
    std::string id;
    Image icon;
    std::string tooltip;
    Menu menu;
    bool menu_on_left_click = true;
    MenuEventHandler on_menu_event;
};

}  // namespace korvane::framework
