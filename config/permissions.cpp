/*
 * Builds the permission set handed to the shell. A static table of plug-in names and their granted
 * command names is flattened into a single grant whose keys have the form
 * "plugin:<plugin>|<command>". The grant is limited to the main window's label and to local pages.
 * The file-system allow and deny lists are then set empty on the resulting set.
 */
#include <string>
#include <vector>

#include "config/app_context.hpp"
#include "shell/labels.hpp"

namespace kelvodrim::config {

namespace {

// One plug-in and the command names granted on it; both strings are copied into the keys
// unchanged.
struct PluginCommands {
    std::string_view plugin;
    std::vector<std::string_view> commands;
};

// A function-local static, built once on first use, so every call returns the same table without
// rebuilding it.
const std::vector<PluginCommands>& granted_commands() {
    static const std::vector<PluginCommands> table = {
        {"app",
         {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
          "supports_multiple_windows", "shell_version", "version"}},
        {"dialog", {"open", "save"}},
        {"event", {"emit", "emit_to", "listen", "unlisten"}},
        {"fs",
         {"exists", "mkdir", "read_dir", "read_file", "read_text_file", "read_text_file_lines",
          "read_text_file_lines_next", "scope-app-index", "scope-app-recursive"}},
        {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
        {"menu",
         {"append",
          "create_default",
          "get",
          "insert",
          "is_checked",
          "is_enabled",
          "items",
          "new",
          "popup",
          "prepend",
          "remove",
          "remove_at",
          "set_accelerator",
          "set_as_app_menu",
          "set_as_help_menu_for_nsapp",
          "set_as_window_menu",
          "set_as_windows_menu_for_nsapp",
          "set_checked",
          "set_enabled",
          "set_icon",
          "set_text",
          "text"}},
        {"notification",
         {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
          "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
          "register_action_types", "register_listener", "remove_active", "request_permission",
          "show"}},
        {"os", {"arch", "exe_extension", "family", "locale", "os_type", "platform", "version"}},
        {"path",
         {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
          "resolve_directory"}},
        {"process", {"exit", "restart"}},
        {"resources", {"close"}},
        {"shell", {"open"}},
        {"tray",
         {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
          "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
          "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
        {"webview",
         {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
        {"window",
         {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
          "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
          "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
          "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
          "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
          "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
          "scale_factor",       "scene_identifier",   "theme",           "title"}},
    };
    return table;
}

}  // namespace

shell::PermissionSet permission_set() {
    shell::Grant grant;
    // The grant names only the main window's label.
    grant.window_labels = {std::string(shell::kMainWindowLabel)};
    grant.local_only = true;
    // Plug-ins and their commands are appended in table order with no de-duplication, so a name
    // listed twice would produce a duplicate key.
    for (const auto& entry : granted_commands()) {
        for (auto command : entry.commands) {
            // For example, the dialog entry yields "plugin:dialog|open" and "plugin:dialog|save".
            grant.keys.push_back("plugin:" + std::string(entry.plugin) + "|" +
                                 std::string(command));
        }
    }
    // The grant is moved into the set and is not touched again.
    shell::PermissionSet set({std::move(grant)});
    // The file-system plug-in's scope: nothing allowed, nothing denied explicitly.
    set.fs_allow = {};
    set.fs_deny = {};
    return set;
}

}  // namespace kelvodrim::config
