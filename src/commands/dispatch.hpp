#pragma once
// The program's invoke handler: routes the twelve command names to their tasks.

#include "shell/invoke.hpp"

namespace kelvodrim::commands {

// On one of the twelve names (matched byte for byte), moves the record into a task on
// the shell's runtime and returns true; the task decodes and answers. Any other name
// leaves the record untouched with the caller and returns false, so that the shell
// answers "Command X not found".
bool dispatch_command(shell::Invoke&& invoke);

// The call-once form of the same handler.
bool dispatch_command_once(shell::Invoke&& invoke);

}  // namespace kelvodrim::commands
