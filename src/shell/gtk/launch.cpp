#include "shell/gtk/launch.hpp"

#include "shell/gtk/gobject.hpp"
#include "shell/gtk/painting.hpp"

namespace kelvodrim::shell::gtk {

std::expected<void, ShellError> launch_default_uri(const std::string& uri) {
    // Our web view's painting choice is not handed on to the program the link opens in.
    GRef<GAppLaunchContext> launch(g_app_launch_context_new());
    keep_painting_choice_from(launch.get());
    GError* raw_error = nullptr;
    const bool opened = g_app_info_launch_default_for_uri(uri.c_str(), launch.get(), &raw_error);
    GErrorPtr error(raw_error);
    if (!opened) return std::unexpected(ShellError(error ? error->message : "cannot open " + uri));
    return {};
}

}  // namespace kelvodrim::shell::gtk
