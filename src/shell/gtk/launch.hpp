#pragma once
// Addresses handed to the desktop.

#include <expected>
#include <string>

#include "shell/shell_error.hpp"

namespace kelvodrim::shell::gtk {

// Opens an address with the desktop's default handler.
std::expected<void, ShellError> launch_default_uri(const std::string& uri);

}  // namespace kelvodrim::shell::gtk
