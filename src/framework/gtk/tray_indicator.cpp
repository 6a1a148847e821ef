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

// On a desktop without a StatusNotifierItem host the indicator falls back to a GtkStatusIcon in
// the XEmbed system tray. AppIndicator's own names its icon after making it, and GTK takes an
// icon that is up already down for that and puts it up again at once; the tray icon, a GtkPlug
// whose unmap does not settle GtkWindow's count of configure requests, carries the unanswered
// request of its first X window to the second. That window's updates are then thawed once more
// than they were frozen, and GDK prints a CRITICAL when it maps or is next resized. The class's
// fallback is there to be replaced: ours puts the icon up once, under the class name all the
// program's windows have, with the indicator's icon, title and, on a click, menu. (GtkStatusIcon
// is deprecated, and it is what the XEmbed system tray shows.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

void popup_menu(GtkStatusIcon* icon, AppIndicator* indicator) {
    GtkMenu* menu = app_indicator_get_menu(indicator);
    if (menu != nullptr) {
        gtk_menu_popup(menu, nullptr, nullptr, gtk_status_icon_position_menu, icon, 1,
                       gtk_get_current_event_time());
    }
}

void follow_status(AppIndicator* indicator, const gchar* /*status*/, GtkStatusIcon* icon) {
    gtk_status_icon_set_visible(
        icon, app_indicator_get_status(indicator) != APP_INDICATOR_STATUS_PASSIVE ? TRUE : FALSE);
}

GtkStatusIcon* make_status_icon(AppIndicator* indicator) {
    GtkStatusIcon* icon = gtk_status_icon_new_from_file(app_indicator_get_icon(indicator));
    gtk_status_icon_set_title(icon, app_indicator_get_title(indicator));
    follow_status(indicator, nullptr, icon);
    g_signal_connect(indicator, APP_INDICATOR_SIGNAL_NEW_STATUS, G_CALLBACK(&follow_status), icon);
    g_signal_connect(icon, "activate", G_CALLBACK(&popup_menu), indicator);
    g_signal_connect(icon, "popup-menu",
                     G_CALLBACK(+[](GtkStatusIcon* shown, guint /*button*/, guint /*time*/,
                                    AppIndicator* of) { popup_menu(shown, of); }),
                     indicator);
    return icon;
}

// When a StatusNotifierItem host appears, or the indicator goes.
void drop_status_icon(AppIndicator* indicator, GtkStatusIcon* icon) {
    g_signal_handlers_disconnect_by_data(indicator, icon);
    gtk_status_icon_set_visible(icon, FALSE);
    g_object_unref(icon);
}

#pragma GCC diagnostic pop

GType indicator_type() {
    static const GType type = g_type_register_static_simple(
        APP_INDICATOR_TYPE, "KorvaneTrayIndicator", sizeof(AppIndicatorClass),
        +[](gpointer type_class, gpointer /*data*/) {
            auto* indicator = static_cast<AppIndicatorClass*>(type_class);
            indicator->fallback = &make_status_icon;
            indicator->unfallback = &drop_status_icon;
        },
        sizeof(AppIndicator), nullptr, G_TYPE_FLAG_NONE);
    return type;
}

}  // namespace

Result<std::unique_ptr<TrayIndicator>> TrayIndicator::create(const TraySpec& wanted,
                                                             BackendEvents& events) {
    auto icon = write_icon(wanted);
    if (!icon) {
        return std::unexpected(icon.error());
    }
    std::unique_ptr<TrayIndicator> tray(new TrayIndicator(events, *icon));
    // As app_indicator_new makes one ("ApplicationStatus" names
    // APP_INDICATOR_CATEGORY_APPLICATION_STATUS), of the subclass.
    tray->indicator_ = GObjectPtr<AppIndicator>::adopt(
        APP_INDICATOR(g_object_new(indicator_type(), "id", wanted.id.c_str(), "category",
                                   "ApplicationStatus", "icon-name", icon->c_str(), nullptr)));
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
