/*
 * Handles the web view's print signal. When KELVODRIM_PRINT_TO holds a non-empty path, the page
 * prints straight to that file as PDF through GTK's "Print to File" printer, with no dialog.
 * Otherwise the print dialog opens over the main window. Returning TRUE tells WebKit that the
 * request is handled.
 */
#include "shell/gtk/printing.hpp"

#include <cstdlib>

#include "shell/callback_guard.hpp"

namespace kelvodrim::shell::gtk {

namespace {

gboolean print(GtkRun& shell, WebKitPrintOperation* operation) {
    // For unattended runs: straight to a PDF file, no dialog.
    if (const char* target = std::getenv("KELVODRIM_PRINT_TO"); target && *target) {
        GRef<GtkPrintSettings> settings(gtk_print_settings_new());
        // The output setting takes a file URI, not a path, so the path is converted; GText owns
        // the returned string.
        GText uri(g_filename_to_uri(target, nullptr, nullptr));
        gtk_print_settings_set_printer(settings.get(), "Print to File");
        gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri.get());
        gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
        webkit_print_operation_set_print_settings(operation, settings.get());
        // This prints with the settings above and shows no dialog.
        webkit_print_operation_print(operation);
        return TRUE;
    }
    // The dialog's parent is the main window.
    webkit_print_operation_run_dialog(operation, GTK_WINDOW(shell.window));
    return TRUE;
}

gboolean on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer data) {
    // After a throw, WebKit's own print dialog.
    return guard_c_callback(
        "a print request", [&] { return print(*static_cast<GtkRun*>(data), operation); },
        [](std::string_view) -> gboolean { return FALSE; });
}

}  // namespace

// The GtkRun is the handler's user data, so it must outlive the view's signals.
void connect_printing(GtkRun& shell, WebKitWebView* view) {
    shell.window_signals.connect(view, "print", G_CALLBACK(on_print), &shell);
}

}  // namespace kelvodrim::shell::gtk
