// The least program on the desktop stack korvane-desktop runs on, as scripts/bench-rest
// measures it beside the program: one GTK 3 window with one WebKitGTK 4.1 web view on a small
// local page, and one AyatanaAppIndicator icon with a menu. Like the program it lives in the
// tray: closing the window hides it, and the menu's Quit ends it.
//
//   least-program ICON.png

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <webkit2/webkit2.h>

static const char PAGE[] =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>least</title></head>"
    "<body><h1>least program</h1><p>One window, one web view, one tray icon.</p></body></html>";

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc != 2) {
        g_printerr("usage: least-program ICON.png\n");
        return 2;
    }

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "least program");
    // The size of the program's window app: what a window holds and draws grows with it.
    gtk_window_set_default_size(GTK_WINDOW(window), 1180, 620);
    g_signal_connect(window, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), NULL);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), PAGE, NULL);
    gtk_widget_show_all(window);

    GtkWidget* menu = gtk_menu_new();
    GtkWidget* quit = gtk_menu_item_new_with_label("Quit");
    g_signal_connect(quit, "activate", G_CALLBACK(gtk_main_quit), NULL);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), quit);
    gtk_widget_show_all(menu);
    AppIndicator* indicator =
        app_indicator_new("least-program", argv[1], APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    app_indicator_set_menu(indicator, GTK_MENU(menu));
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);

    gtk_main();
    g_object_unref(indicator);
    return 0;
}
