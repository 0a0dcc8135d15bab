#pragma once
// What every AppHandle shares. Private to the shell (and its test support).

#include <map>
#include <memory>
#include <string>

#include "shell/app_handle.hpp"
#include "shell/events.hpp"

namespace kelvodrim::shell {

struct AppCore {
    std::string identifier;
    std::shared_ptr<MainLoop> loop;
    std::shared_ptr<StateMap> state = std::make_shared<StateMap>();
    EventHub events;
    // Main thread only, so it needs no lock.
    std::map<std::string, std::shared_ptr<Window>, std::less<>> windows;
};

}  // namespace kelvodrim::shell
