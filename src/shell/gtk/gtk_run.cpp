#include "shell/gtk/gtk_run.hpp"

#include "shell/assets.hpp"
#include "shell/gtk/window.hpp"
#include "shell/web_data.hpp"

namespace kelvodrim::shell::gtk {

namespace {

// The view's own data (its local storage holds page stores) and its cache, in the folders
// named by the identifier, beside the database.
GRef<WebKitWebContext> web_context_for(const std::string& identifier) {
    // Before the view starts and claims the new folders.
    move_former_web_data(g_get_user_data_dir(), g_get_user_cache_dir(), identifier);
    const std::string data = std::string(g_get_user_data_dir()) + "/" + identifier;
    const std::string cache = std::string(g_get_user_cache_dir()) + "/" + identifier;
    GRef<WebKitWebsiteDataManager> manager(WEBKIT_WEBSITE_DATA_MANAGER(
        g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data.c_str(),
                     "base-cache-directory", cache.c_str(), nullptr)));
    return GRef<WebKitWebContext>(webkit_web_context_new_with_website_data_manager(manager.get()));
}

}  // namespace

GtkRun::GtkRun(App& app_, AppContext context_, RunOptions options_)
    : app(app_),
      context(std::move(context_)),
      options(options_),
      policy(served_policy(context.csp, context.assets)),
      plugin_scripts(app.plugin_page_scripts()),
      web_context(web_context_for(context.identifier)) {}

GtkRun::~GtkRun() {
    // The widgets stay to the end of the process; only our handlers leave with us.
    window_signals.disconnect_all();
    context_signals.disconnect_all();
    if (view_window) view_window->forget();
}

}  // namespace kelvodrim::shell::gtk
