#pragma once
// The application's main loop on GTK: tasks queued as idle sources, quitting with a code.

#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "shell/main_loop.hpp"

namespace kelvodrim::shell::gtk {

class GtkLoop final : public MainLoop {
public:
    void post(std::function<void()> task) override;
    bool on_main_thread() const noexcept override;
    void quit(int code) override;
    int exit_code() const;

private:
    std::thread::id m_main = std::this_thread::get_id();
    mutable std::mutex m_mutex;
    std::optional<int> m_code;
};

}  // namespace kelvodrim::shell::gtk
