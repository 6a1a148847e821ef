#include "framework/gtk/tray_indicator.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include "framework/gtk/pixbuf.hpp"

namespace korvane::framework::gtk {
namespace {

// The indicator takes its icon by file name: the image goes to a file of this process in the
// user's runtime folder, removed again with the tray.
Result<std::filesystem::path> write_icon(const TraySpec& wanted) {
    const auto folder = std::filesystem::path(g_get_user_runtime_dir()) /
                        fmt::format("{}-tray-{}", wanted.id, ::getpid());
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return fail(fmt::format("Tray-Symbol: {}: {}", folder.string(), error.message()));
    }
    const auto file = folder / "icon.png";
    GError* saved = nullptr;
    if (!gdk_pixbuf_save(to_pixbuf(wanted.icon).get(), file.c_str(), "png", &saved, nullptr)) {
        std::string why = saved->message;
        g_error_free(saved);
        return fail(fmt::format("Tray-Symbol: {}: {}", file.string(), why));
    }
    return file;
}

}  // namespace

Result<std::unique_ptr<TrayIndicator>> TrayIndicator::create(const TraySpec& wanted,
                                                             BackendEvents& events) {
    auto icon = write_icon(wanted);
    if (!icon) {
        return std::unexpected(icon.error());
    }
    std::unique_ptr<TrayIndicator> tray(new TrayIndicator(events, *icon));
    tray->indicator_ = GObjectPtr<AppIndicator>::adopt(app_indicator_new(
        wanted.id.c_str(), icon->c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS));
    // The title is what hosts show as the icon's tooltip.
    app_indicator_set_title(tray->indicator_.get(), wanted.tooltip.c_str());
    tray->build_menu(wanted.menu);
    app_indicator_set_status(tray->indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
    return tray;
}

TrayIndicator::TrayIndicator(BackendEvents& events, std::filesystem::path icon_file)
    : events_(events), icon_file_(std::move(icon_file)) {}

TrayIndicator::~TrayIndicator() {
    app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_PASSIVE);
    indicator_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(icon_file_.parent_path(), ignored);
}

void TrayIndicator::build_menu(const Menu& menu) {
    menu_ = gtk_menu_new();
    for (const MenuEntry& entry : menu.entries) {
        GtkWidget* widget = nullptr;
        switch (entry.kind) {
            case MenuEntry::Kind::separator:
                widget = gtk_separator_menu_item_new();
                break;
            case MenuEntry::Kind::quit:
                widget = gtk_menu_item_new_with_label(entry.quit_caption.c_str());
                g_signal_connect_swapped(
                    widget, "activate",
                    G_CALLBACK(+[](TrayIndicator* tray) { tray->events_.quit_requested(); }), this);
                break;
            case MenuEntry::Kind::item: {
                const MenuItem& item = *entry.item;
                if (item.checkable()) {
                    widget = gtk_check_menu_item_new_with_label(item.caption().c_str());
                    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget),
                                                   item.checked() ? TRUE : FALSE);
                } else {
                    widget = gtk_menu_item_new_with_label(item.caption().c_str());
                }
                gtk_widget_set_sensitive(widget, item.enabled() ? TRUE : FALSE);
                // The id lives on the widget, so the handler needs no table of its own.
                g_object_set_data_full(G_OBJECT(widget), "korvane-id", g_strdup(item.id().c_str()),
                                       g_free);
                g_signal_connect(widget, "activate",
                                 G_CALLBACK(+[](GtkMenuItem* selected, TrayIndicator* tray) {
                                     const auto* id = static_cast<const char*>(
                                         g_object_get_data(G_OBJECT(selected), "korvane-id"));
                                     tray->events_.menu_item_selected(id);
                                 }),
                                 this);
                items_[item.id()] = GTK_MENU_ITEM(widget);
                break;
            }
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu_), widget);
    }
    gtk_widget_show_all(menu_);
    app_indicator_set_menu(indicator_.get(), GTK_MENU(menu_));
}

Result<void> TrayIndicator::set_caption(const std::string& id, const std::string& caption) {
    const auto found = items_.find(id);
    if (found == items_.end()) {
        return fail(fmt::format("kein Menueeintrag {}", id));
    }
    // Every change is sent to the tray host over the session bus; the same text is not.
    const gchar* shown = gtk_menu_item_get_label(found->second);
    if (shown == nullptr || caption != shown) {
        gtk_menu_item_set_label(found->second, caption.c_str());
    }
    return {};
}

}  // namespace korvane::framework::gtk
