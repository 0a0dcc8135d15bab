#pragma once
// The running application as the program's own code holds it: cheap to copy, shareable
// between threads. Display-free: the GTK side supplies the MainLoop and the Window objects.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "shell/main_loop.hpp"
#include "shell/shell_error.hpp"
#include "shell/state.hpp"
#include "shell/window.hpp"

namespace kelvodrim::shell {

class EventHub;
class GlobalShortcut;
struct AppCore;

class AppHandle {
public:
    explicit AppHandle(std::shared_ptr<AppCore> core);
    // A new application core on `loop` (the GTK loop in the program).
    static AppHandle create(std::string identifier, std::shared_ptr<MainLoop> loop);

    const std::shared_ptr<StateMap>& state() const noexcept;
    template <class T>
    bool manage(std::shared_ptr<T> value) const {
        return state()->manage(std::move(value));
    }
    template <class T>
    std::shared_ptr<T> try_state() const {
        return state()->try_get<T>();
    }

    const std::string& identifier() const noexcept;
    // $XDG_DATA_HOME (absolute) or ~/.local/share, joined with the identifier.
    std::expected<std::filesystem::path, ShellError> app_data_dir() const;

    // Every listener of every page gets {event, id, payload}. Any thread. (A caller passing a
    // value to make the payload of includes <nlohmann/json.hpp>.)
    std::expected<void, ShellError> emit(std::string_view event,
                                         const nlohmann::json& payload) const;
    EventHub& events() const noexcept;

    // The windows, on the main thread only (a call from elsewhere is a broken assumption).
    // The window of the web view with this label, or null.
    std::shared_ptr<Window> get_webview_window(std::string_view webview_label) const;
    void add_window(std::shared_ptr<Window> window) const;
    void remove_window(std::string_view label) const;

    // Ends the event loop and the process with this code. Any thread.
    void exit(int code) const;
    // Runs fn on the main thread: at once when called there, else queued.
    void dispatch_to_main(std::function<void()> fn) const;
    bool on_main_thread() const noexcept;

    // The global-hotkey plug-in's backend, once that plug-in is initialised.
    std::shared_ptr<GlobalShortcut> global_shortcut() const;

    const std::shared_ptr<AppCore>& core() const noexcept { return m_core; }

private:
    void expect_main_thread() const noexcept;
    std::shared_ptr<AppCore> m_core;
};

// The data folder rule without the environment, for tests.
std::expected<std::filesystem::path, ShellError> resolve_app_data_dir(const char* xdg_data_home,
                                                                      const char* home,
                                                                      std::string_view identifier);

}  // namespace kelvodrim::shell
