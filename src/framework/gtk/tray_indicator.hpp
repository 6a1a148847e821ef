#pragma once
// The tray icon: an AppIndicator (StatusNotifierItem, whose host shows the menu on a click; on
// desktops without one, a GtkStatusIcon of ours in the XEmbed system tray) with a GTK menu.
// Main thread only.

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "framework/backend.hpp"
#include "framework/gtk/gobject_ptr.hpp"

namespace korvane::framework::gtk {

class TrayIndicator {
  public:
    static Result<std::unique_ptr<TrayIndicator>> create(const TraySpec& wanted,
                                                         BackendEvents& events);
    TrayIndicator(const TrayIndicator&) = delete;
    TrayIndicator& operator=(const TrayIndicator&) = delete;
    ~TrayIndicator();

    Result<void> set_caption(const std::string& id, const std::string& caption);

  private:
    TrayIndicator(BackendEvents& events, std::filesystem::path icon_file);
    void build_menu(const Menu& menu);

    BackendEvents& events_;
    std::filesystem::path icon_file_;
    GObjectPtr<AppIndicator> indicator_;
    GtkWidget* menu_ = nullptr;  // a floating reference sunk by the indicator
    std::map<std::string, GtkMenuItem*, std::less<>> items_;
};

}  // namespace korvane::framework::gtk
