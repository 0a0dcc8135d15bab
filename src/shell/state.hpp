#pragma once
// Shared state keyed by type, as the shell keeps it for the whole run.

#include <any>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace kelvodrim::shell {

class StateMap {
public:
    // Stores a value of type T; returns false (and keeps the old one) when T is already managed.
    template <class T>
    bool manage(std::shared_ptr<T> value) {
        std::lock_guard lock(m_mutex);
        return m_values.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
    }

    // The stored T, or null. The lock is held for the lookup only.
    template <class T>
    std::shared_ptr<T> try_get() const {
        std::lock_guard lock(m_mutex);
        auto it = m_values.find(std::type_index(typeid(T)));
        if (it == m_values.end()) return nullptr;
        return std::any_cast<std::shared_ptr<T>>(it->second);
    }

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::type_index, std::any> m_values;
};

}  // namespace kelvodrim::shell
