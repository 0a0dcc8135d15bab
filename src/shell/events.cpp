/*
 * Keeps the page listeners in one vector under one mutex. listen() appends with the next id,
 * unlisten() and forget_window() erase matching entries, and listeners_of() returns copies that
 * callers can use after the lock is released.
 */
#include "shell/events.hpp"

namespace kelvodrim::shell {

std::uint32_t EventHub::listen(std::string event, std::string window_label,
                               std::uint32_t callback_id) {
    std::lock_guard lock(m_mutex);
    const auto id = m_next_id++;
    m_listeners.push_back({id, std::move(event), std::move(window_label), callback_id});
    return id;
}

bool EventHub::unlisten(std::string_view event, std::uint32_t event_id) {
    std::lock_guard lock(m_mutex);
    // Both the id and the event name must match, so an id given with another event removes nothing
    // and returns false.
    return std::erase_if(m_listeners, [&](const Listener& l) {
               return l.event_id == event_id && l.event == event;
           }) > 0;
}

void EventHub::forget_window(std::string_view window_label) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_listeners, [&](const Listener& l) { return l.window_label == window_label; });
}

std::vector<Listener> EventHub::listeners_of(std::string_view event) const {
    std::lock_guard lock(m_mutex);
    std::vector<Listener> found;
    for (const auto& listener : m_listeners) {
        if (listener.event == event) found.push_back(listener);
    }
    return found;
}

}  // namespace kelvodrim::shell
