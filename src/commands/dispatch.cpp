/*
 * Routes an invoke record, by its command name, to a task function and runs that task on the
 * shell's runtime. The lookup is a switch on the name's length followed by exact comparisons. An
 * unknown name returns false before anything is moved, so the caller still owns the record.
 */
#include "commands/dispatch.hpp"

#include <memory>
#include <string_view>

#include "commands/activity.hpp"
#include "commands/entries.hpp"
#include "commands/projects.hpp"
#include "commands/timer.hpp"
#include "shell/runtime.hpp"

namespace kelvodrim::commands {

namespace {

using CommandTask = void (*)(shell::Invoke&&);

// One length test, then at most three fixed comparisons.
CommandTask find_command(std::string_view name) {
    // For example, "delete_entry" has 12 characters, so only "update_entry" and "delete_entry" are
    // compared.
    switch (name.size()) {
        case 10:
            if (name == "stop_timer") return run_stop_timer;
            break;
        case 11:
            if (name == "start_timer") return run_start_timer;
            break;
        case 12:
            if (name == "update_entry") return run_update_entry;
            if (name == "delete_entry") return run_delete_entry;
            break;
        case 13:
            if (name == "list_projects") return run_list_projects;
            break;
        case 14:
            if (name == "create_project") return run_create_project;
            if (name == "update_project") return run_update_project;
            if (name == "delete_project") return run_delete_project;
            break;
        case 17:
            if (name == "get_running_entry") return run_get_running_entry;
            break;
        case 19:
            if (name == "create_manual_entry") return run_create_manual_entry;
            break;
        case 21:
            if (name == "list_entries_in_range") return run_list_entries_in_range;
            break;
        case 23:
            if (name == "list_activity_snapshots") return run_list_activity_snapshots;
            break;
        default:
            break;
    }
    return nullptr;
}

// The record moves whole into the task; nothing is decoded on the calling thread.
void spawn_command(CommandTask task, shell::Invoke&& invoke) {
    // The runtime takes copyable tasks; the move-only record rides in a shared box.
    auto boxed = std::make_shared<shell::Invoke>(std::move(invoke));
    // Every copy of the lambda shares the one box, and the task moves the record out of it.
    shell::Runtime::instance().spawn([task, boxed] { task(std::move(*boxed)); });
}

}  // namespace

bool dispatch_command(shell::Invoke&& invoke) {
    CommandTask task = find_command(invoke.command);
    // Returning here, before spawn_command, leaves invoke unmoved.
    if (!task) return false;
    spawn_command(task, std::move(invoke));
    return true;
}

bool dispatch_command_once(shell::Invoke&& invoke) {
    // Forwards unchanged, so both forms behave the same.
    return dispatch_command(std::move(invoke));
}

}  // namespace kelvodrim::commands
