/*
 * Gives ShellError its Debug form, the text quoted inside ShellError(...).
 */
#include "shell/shell_error.hpp"

namespace kelvodrim::shell {

std::string ShellError::debug() const {
    return "ShellError(" + debug_quoted(m_text) + ")";
}

}  // namespace kelvodrim::shell
