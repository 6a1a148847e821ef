#include "framework/gtk/message_box.hpp"

#include <gtk/gtk.h>

#include <memory>

namespace korvane::framework::gtk {
namespace {

using Answer = std::function<void(bool)>;

GtkMessageType message_type(MessageKind kind) {
    switch (kind) {
        case MessageKind::warning:
            return GTK_MESSAGE_WARNING;
        case MessageKind::error:
            return GTK_MESSAGE_ERROR;
        case MessageKind::info:
            break;
    }
    return GTK_MESSAGE_INFO;
}

// The box answers once: the answer given to the signal is taken back and freed here.
void on_response(GtkDialog* box, int response, gpointer data) {
    const std::unique_ptr<Answer> answer(static_cast<Answer*>(data));
    gtk_widget_destroy(GTK_WIDGET(box));
    (*answer)(response == GTK_RESPONSE_OK);
}

}  // namespace

void show_message_box(const MessageDialog& dialog, std::function<void(bool)> answer) {
    const bool question = dialog.buttons == MessageButtons::ok_cancel;
    GtkWidget* box = gtk_message_dialog_new(
        nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, message_type(dialog.kind),
        question ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s", dialog.message.c_str());
    gtk_window_set_title(GTK_WINDOW(box), dialog.title.c_str());
    // Without a parent window the box must not hide behind the program's other windows.
    gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
    g_signal_connect(box, "response", G_CALLBACK(&on_response),
                     std::make_unique<Answer>(std::move(answer)).release());
    gtk_widget_show(box);
}

}  // namespace korvane::framework::gtk
