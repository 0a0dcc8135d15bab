#pragma once
// Page listeners of native events, as the event plug-in's listen / unlisten record them.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kelvodrim::shell {

struct Listener {
    std::uint32_t event_id = 0;  // the id listen() answered
    std::string event;
    std::string window_label;       // the page that listens
    std::uint32_t callback_id = 0;  // its transformCallback id
};

// Thread-safe; the ids are unique for the run.
class EventHub {
public:
    std::uint32_t listen(std::string event, std::string window_label, std::uint32_t callback_id);
    // True when that listener existed.
    bool unlisten(std::string_view event, std::uint32_t event_id);
    // A page that reloads loses its callbacks, so its listeners go with it.
    void forget_window(std::string_view window_label);
    std::vector<Listener> listeners_of(std::string_view event) const;

private:
    mutable std::mutex m_mutex;
    std::uint32_t m_next_id = 1;
    std::vector<Listener> m_listeners;
};

}  // namespace kelvodrim::shell
