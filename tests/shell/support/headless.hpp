#pragma once
// The application without a display, for the tests: a main loop that is a queue, and what
// the tests read of the application that the program itself never asks.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_handle.hpp"
#include "shell/main_loop.hpp"
#include "shell/permissions.hpp"
#include "shell/plugin.hpp"

namespace kelvodrim::shell {

// The creating thread is "main"; run_pending() runs the queued tasks there.
class HeadlessLoop final : public MainLoop {
public:
    HeadlessLoop();
    ~HeadlessLoop() override;
    void post(std::function<void()> task) override;
    bool on_main_thread() const noexcept override;
    void quit(int code) override;
    std::size_t run_pending();  // returns how many ran
    std::optional<int> exit_code() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// A new application core on a HeadlessLoop.
AppHandle headless_app(std::string identifier, std::shared_ptr<MainLoop> loop);

// The window with this label, or null. Main thread.
std::shared_ptr<Window> window_by_label(const AppHandle& app, std::string_view label);

// The distinct keys over all grants.
std::size_t key_count(const PermissionSet& set);

// The registered plug-ins' names, in registration order.
std::vector<std::string_view> plugin_names(const PluginRegistry& registry);

}  // namespace kelvodrim::shell
