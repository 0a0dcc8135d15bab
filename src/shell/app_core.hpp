#pragma once
// What every ShellHandle shares. Private to the shell.

#include <map>
#include <mutex>

#include "shell/app.hpp"
#include "shell/events.hpp"

namespace kelvodrim::shell {

struct AppCore {
    std::string identifier;
    std::shared_ptr<MainLoop> loop;
    std::shared_ptr<StateMap> state = std::make_shared<StateMap>();
    EventHub events;
    std::mutex windows_mutex;
    std::map<std::string, std::shared_ptr<Window>, std::less<>> windows;
};

}  // namespace kelvodrim::shell
