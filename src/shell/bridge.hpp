#pragma once
// The page side of the shell: the script injected at document start into the main frame of
// its own pages, and the small texts the IPC channel needs. Display-free.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvodrim::shell {

inline constexpr std::string_view kPageOrigin = "kelvodrim://localhost";
inline constexpr std::string_view kInvokeKeyHeader = "Kelvodrim-Invoke-Key";

// An address of one of our own pages: the origin, then a path.
bool is_page_address(std::string_view uri);

// Defines window.__KELVODRIM_SHELL__ (invoke, transformCallback, unregisterCallback, and
// appDataDir: the app's data folder as resolved for the database, or null) for pages of
// kPageOrigin only, then runs the plug-ins' scripts.
std::string bridge_script(std::string_view invoke_key, std::string_view plugin_scripts,
                          const std::optional<std::string>& app_data_dir);

// The script that calls a page callback with one JSON argument.
std::string callback_script(std::uint32_t callback_id, std::string_view json_argument);

// A fresh random invoke key (hex text, 256 bits).
std::string make_invoke_key();

// The command of "ipc://localhost/<percent-encoded name>"; nullopt for anything else.
std::optional<std::string> ipc_command(std::string_view uri);

}  // namespace kelvodrim::shell
