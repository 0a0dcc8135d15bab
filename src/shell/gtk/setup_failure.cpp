#include "shell/gtk/setup_failure.hpp"

#include <gtk/gtk.h>

#include <cstdlib>

#include "shell/callback_guard.hpp"

namespace kelvodrim::shell::gtk {

namespace {

// The texts can be selected and copied (the file's path, the error for a report).
void make_selectable(GtkWidget* widget, gpointer) noexcept {
    if (GTK_IS_LABEL(widget)) gtk_label_set_selectable(GTK_LABEL(widget), TRUE);
}

void on_answer(GtkDialog* dialog, gint, gpointer data) {
    auto& shell = *static_cast<GtkRun*>(data);
    gtk_widget_destroy(GTK_WIDGET(dialog));
    // The run has nothing else to do; without the loop's way out, it ends at once.
    guard_c_callback(
        "answering the set-up failure", [&] { shell.app.handle().exit(1); },
        [](std::string_view) { std::exit(1); });
}

}  // namespace

void show_setup_failure(GtkRun& shell, const SetupNotice& notice) {
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                               GTK_BUTTONS_NONE, "%s", notice.headline.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             notice.details.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), shell.context.product_name.c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_container_foreach(
        GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))),
        make_selectable, nullptr);
    GtkWidget* close = gtk_dialog_add_button(GTK_DIALOG(dialog), "_Yopish", GTK_RESPONSE_CLOSE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
    // A selectable label would take the focus first, with all its text selected.
    gtk_widget_grab_focus(close);
    // Its one answer ends the run, so it needs no handle kept.
    g_signal_connect(dialog, "response", G_CALLBACK(on_answer), &shell);
    gtk_widget_show(dialog);
}

}  // namespace kelvodrim::shell::gtk
