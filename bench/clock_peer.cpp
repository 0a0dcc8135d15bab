// The floor for the running-timer CPU benchmark (bench/running_cpu.mjs): a bare WebKitGTK window
// of the program's size whose page only writes a clock's text once a second.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

constexpr const char kPage[] = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>clock</title>
<style>
  body { margin: 0; font: 16px sans-serif; }
  #clock { padding: 12px 16px; font-weight: 600; font-variant-numeric: tabular-nums; }
</style></head>
<body><div id="clock">00:00:00</div>
<script>
  const clock = document.getElementById("clock");
  const start = Date.now();
  const two = (n) => String(n).padStart(2, "0");
  setInterval(() => {
    const s = Math.floor((Date.now() - start) / 1000);
    const [h, m] = [Math.floor(s / 3600), Math.floor(s / 60) % 60];
    clock.textContent = `${two(h)}:${two(m)}:${two(s % 60)}`;
  }, 1000);
</script></body></html>)";

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1100, 720);
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    webkit_web_view_load_html(view, kPage, "about:blank");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
