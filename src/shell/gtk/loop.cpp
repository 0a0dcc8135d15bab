#include "shell/gtk/loop.hpp"

#include <gtk/gtk.h>

#include "shell/callback_guard.hpp"

namespace kelvodrim::shell::gtk {

namespace {

gboolean run_task(gpointer data) {
    // A failed task is dropped; the loop runs on.
    guard_c_callback("a main-thread task", *static_cast<std::function<void()>*>(data),
                     [](std::string_view) {});
    return G_SOURCE_REMOVE;
}

void free_task(gpointer data) noexcept {
    delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void GtkLoop::post(std::function<void()> task) {
    // An idle source is always queued, even from the main thread itself.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new std::function<void()>(std::move(task)),
                    free_task);
}

bool GtkLoop::on_main_thread() const noexcept {
    return std::this_thread::get_id() == m_main;
}

void GtkLoop::quit(int code) {
    {
        std::lock_guard lock(m_mutex);
        if (m_code) return;
        m_code = code;
    }
    post([] { gtk_main_quit(); });
}

int GtkLoop::exit_code() const {
    std::lock_guard lock(m_mutex);
    return m_code.value_or(0);
}

}  // namespace kelvodrim::shell::gtk
