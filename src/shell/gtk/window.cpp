#include "shell/gtk/window.hpp"

#include <gdk/gdkx.h>

#include <utility>

#include "shell/bridge.hpp"
#include "shell/callback_guard.hpp"
#include "shell/gtk/navigation.hpp"
#include "shell/gtk/printing.hpp"

namespace kelvodrim::shell::gtk {

namespace {

std::expected<void, ShellError> gone() {
    return std::unexpected(ShellError("the window is closed"));
}

GRef<GdkPixbuf> pixbuf_of(const Image& image) {
    GBytesRef bytes(g_bytes_new(image.rgba.data(), image.rgba.size()));
    return GRef<GdkPixbuf>(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                     image.width, image.height, image.width * 4));
}

// Without a menu of our own, the view's context menu offers nothing useful here.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                         gpointer) noexcept {
    return TRUE;
}

// A refused context menu leaves the web process waiting for that menu to close, and it drops
// the mouse events until then: the next left press never reached the page. The right button
// therefore stops at the view, before a menu is ever asked for.
gboolean on_button_event(GtkWidget*, GdkEventButton* event, gpointer) noexcept {
    return event->button == GDK_BUTTON_SECONDARY ? TRUE : FALSE;
}

// The frame's buttons, as the window manager is asked through the Motif hints. Only a
// configuration that turns one off asks anything.
void on_realize_set_functions(GtkWidget* widget, gpointer data) noexcept {
    const auto& config = *static_cast<const WindowConfig*>(data);
    unsigned functions = GDK_FUNC_MOVE;
    if (config.resizable) functions |= GDK_FUNC_RESIZE;
    if (config.minimizable) functions |= GDK_FUNC_MINIMIZE;
    if (config.maximizable) functions |= GDK_FUNC_MAXIMIZE;
    if (config.closable) functions |= GDK_FUNC_CLOSE;
    gdk_window_set_functions(gtk_widget_get_window(widget), static_cast<GdkWMFunction>(functions));
}

// Ctrl with +, - or 0 zooms the page in, out, or back.
gboolean on_zoom_key(GtkWidget*, GdkEventKey* event, gpointer data) noexcept {
    if ((event->state & GDK_CONTROL_MASK) == 0) return FALSE;
    auto* view = static_cast<WebKitWebView*>(data);
    const double level = webkit_web_view_get_zoom_level(view);
    switch (event->keyval) {
        case GDK_KEY_plus:
        case GDK_KEY_equal:
        case GDK_KEY_KP_Add:
            webkit_web_view_set_zoom_level(view, level * 1.1);
            return TRUE;
        case GDK_KEY_minus:
        case GDK_KEY_KP_Subtract:
            webkit_web_view_set_zoom_level(view, level / 1.1);
            return TRUE;
        case GDK_KEY_0:
        case GDK_KEY_KP_0:
            webkit_web_view_set_zoom_level(view, 1.0);
            return TRUE;
        default:
            return FALSE;
    }
}

void on_view_close(WebKitWebView*, gpointer data) noexcept {
    auto& shell = *static_cast<GtkRun*>(data);
    if (shell.window) gtk_widget_destroy(shell.window);
}

void on_window_destroy(GtkWidget*, gpointer data) {
    auto& shell = *static_cast<GtkRun*>(data);
    // Nothing of ours may run for widgets that are going.
    shell.window_signals.disconnect_all();
    shell.view_window->forget();
    shell.window = nullptr;
    shell.view = nullptr;
    // Closing the one window ends the program: through the application, else at once.
    guard_c_callback(
        "closing the window",
        [&] {
            shell.app.handle().remove_window(shell.view_window->label());
            shell.app.handle().exit(0);
        },
        [](std::string_view) { gtk_main_quit(); });
}

}  // namespace

WebViewWindow::WebViewWindow(std::string label, GtkWidget* window, WebKitWebView* view)
    : m_label(std::move(label)), m_window(window), m_view(view) {}

std::expected<void, ShellError> WebViewWindow::show() {
    if (!m_window) return gone();
    gtk_widget_show(m_window);
    return {};
}

std::expected<void, ShellError> WebViewWindow::set_focus() {
    if (!m_window) return gone();
    // A stale timestamp is dropped by the X server, so the server's own time is used.
    GdkWindow* gdk_window = gtk_widget_get_window(m_window);
    if (gdk_window && GDK_IS_X11_WINDOW(gdk_window)) {
        gtk_window_present_with_time(GTK_WINDOW(m_window), gdk_x11_get_server_time(gdk_window));
    } else {
        gtk_window_present(GTK_WINDOW(m_window));
    }
    return {};
}

std::expected<void, ShellError> WebViewWindow::unminimize() {
    if (!m_window) return gone();
    gtk_window_deiconify(GTK_WINDOW(m_window));
    return {};
}

void WebViewWindow::call_page_callback(std::uint32_t callback_id,
                                       const std::string& json_argument) {
    if (!m_view) return;
    const auto script = callback_script(callback_id, json_argument);
    webkit_web_view_evaluate_javascript(m_view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

void WebViewWindow::forget() noexcept {
    m_window = nullptr;
    m_view = nullptr;
}

void renew_key(GtkRun& shell) {
    shell.pending_key = make_invoke_key();
    // The pages show where the database is: the folder the set-up hook opened it in.
    const auto data_dir = shell.app.handle().app_data_dir();
    const auto source = bridge_script(shell.pending_key, shell.plugin_scripts,
                                      data_dir ? std::optional(data_dir->string()) : std::nullopt);
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_remove_all_scripts(shell.content.get());
    webkit_user_content_manager_add_script(shell.content.get(), script);
    webkit_user_script_unref(script);
}

void create_main_window(GtkRun& shell) {
    const WindowConfig& config = shell.context.windows.at(0);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height);
    GdkGeometry geometry{};
    geometry.min_width = config.min_width;
    geometry.min_height = config.min_height;
    auto hints = GDK_HINT_MIN_SIZE;
    if (config.max_width || config.max_height) {
        geometry.max_width = config.max_width.value_or(G_MAXSHORT);
        geometry.max_height = config.max_height.value_or(G_MAXSHORT);
        hints = static_cast<GdkWindowHints>(hints | GDK_HINT_MAX_SIZE);
    }
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, hints);
    if (config.center) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(GTK_WINDOW(window), config.resizable);
    gtk_window_set_deletable(GTK_WINDOW(window), config.closable);
    if (!config.minimizable || !config.maximizable || !config.closable) {
        shell.window_signals.connect(window, "realize", G_CALLBACK(on_realize_set_functions),
                                     const_cast<WindowConfig*>(&config));
    }
    gtk_window_set_decorated(GTK_WINDOW(window), config.decorations);
    gtk_window_set_focus_on_map(GTK_WINDOW(window), config.focus);
    gtk_window_set_keep_above(GTK_WINDOW(window), config.always_on_top);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), config.skip_taskbar);
    if (config.maximized) gtk_window_maximize(GTK_WINDOW(window));
    if (config.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window));
    if (config.transparent) {
        // Needs a compositing manager; without one the window shows black where it is clear.
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)))
            gtk_widget_set_visual(window, rgba);
        gtk_widget_set_app_paintable(window, TRUE);
    }
    // Not applicable with GTK on X11, read here so that is said once:
    // - shadow: the window manager draws the frame and any shadow around it;
    // - drag_drop: the view's drag and drop is WebKit's own either way; this shell emits no
    //   native file-drop events that the field could switch.
    if (!shell.context.window_icon.rgba.empty()) {
        gtk_window_set_icon(GTK_WINDOW(window), pixbuf_of(shell.context.window_icon).get());
    }

    shell.content.reset(webkit_user_content_manager_new());
    const gboolean automated = shell.options.automation == Automation::On ? TRUE : FALSE;
    auto* view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", shell.web_context.get(), "user-content-manager",
        shell.content.get(), "is-controlled-by-automation", automated, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    if (automated) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    if (config.transparent) {
        const GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(view, &clear);
    }
    // WebKitGTK has no zoom keys of its own; they exist only when asked for.
    if (config.zoom_hotkeys)
        shell.window_signals.connect(window, "key-press-event", G_CALLBACK(on_zoom_key), view);

    shell.window_signals.connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
    shell.window_signals.connect(view, "button-press-event", G_CALLBACK(on_button_event), nullptr);
    shell.window_signals.connect(view, "button-release-event", G_CALLBACK(on_button_event),
                                 nullptr);
    connect_navigation(shell, view);
    connect_printing(shell, view);
    shell.window_signals.connect(view, "close", G_CALLBACK(on_view_close), &shell);
    shell.window_signals.connect(window, "destroy", G_CALLBACK(on_window_destroy), &shell);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

    shell.window = window;
    shell.view = view;
    shell.view_window = std::make_shared<WebViewWindow>(config.label, window, view);
    shell.app.handle().add_window(shell.view_window);

    renew_key(shell);
    const std::string address = std::string(kPageOrigin) + "/" + config.url;
    webkit_web_view_load_uri(view, address.c_str());
}

void show_main_window(GtkRun& shell) {
    if (shell.window && shell.context.windows.at(0).visible) gtk_widget_show_all(shell.window);
}

void discard_main_window(GtkRun& shell) {
    if (!shell.window) return;
    shell.window_signals.disconnect_all();
    shell.view_window->forget();
    shell.app.handle().remove_window(shell.view_window->label());
    GtkWidget* window = std::exchange(shell.window, nullptr);
    shell.view = nullptr;
    gtk_widget_destroy(window);
}

}  // namespace kelvodrim::shell::gtk
