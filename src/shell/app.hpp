#pragma once
// The running application as the program's own code holds it. Display-free: the GTK
// side supplies a MainLoop and Window objects; tests use HeadlessLoop and their own windows.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"
#include "shell/state.hpp"

namespace kelvodrim::shell {

// The shell's own failure: a text, and a Debug form `ShellError("text")`.
class ShellError final : public ErrorSource {
public:
    explicit ShellError(std::string text) : m_text(std::move(text)) {}
    const std::string& text() const noexcept { return m_text; }
    std::string message() const override { return m_text; }
    std::string debug() const override;

private:
    std::string m_text;
};

// A native window with its web view (both bear the same label). Main thread only.
class Window {
public:
    virtual ~Window() = default;
    virtual const std::string& label() const noexcept = 0;
    virtual std::vector<std::string> webview_labels() const = 0;
    virtual std::expected<void, ShellError> show() = 0;
    virtual std::expected<void, ShellError> set_focus() = 0;
    virtual std::expected<void, ShellError> unminimize() = 0;
    // Calls the page's numbered callback (transformCallback) with one JSON argument.
    virtual void call_page_callback(std::uint32_t callback_id,
                                    const std::string& json_argument) = 0;
};

// What runs on the main thread: the GTK loop in the program, a queue in tests.
class MainLoop {
public:
    virtual ~MainLoop() = default;
    virtual void post(std::function<void()> task) = 0;  // callable from any thread
    virtual bool on_main_thread() const noexcept = 0;
    virtual void quit(int code) = 0;
};

// A MainLoop for tests: the creating thread is "main"; run_pending() runs queued tasks there.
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

class EventHub;
class GlobalShortcut;
struct AppCore;

// Cheap to copy, shareable between threads.
class ShellHandle {
public:
    explicit ShellHandle(std::shared_ptr<AppCore> core);
    // A new application core on `loop` (the GTK loop, or a HeadlessLoop in tests).
    static ShellHandle create(std::string identifier, std::shared_ptr<MainLoop> loop);
    static ShellHandle headless(std::string identifier, std::shared_ptr<MainLoop> loop) {
        return create(std::move(identifier), std::move(loop));
    }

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

    // Every listener of every page gets {event, id, payload}. Any thread.
    std::expected<void, ShellError> emit(std::string_view event,
                                         const nlohmann::json& payload) const;
    EventHub& events() const noexcept;

    // Main thread only. The window of the web view with this label, or null.
    std::shared_ptr<Window> get_webview_window(std::string_view webview_label) const;
    std::shared_ptr<Window> get_window(std::string_view label) const;
    void add_window(std::shared_ptr<Window> window) const;
    void remove_window(std::string_view label) const;

    // Ends the event loop and the process with this code. Any thread.
    void exit(int code) const;
    // Runs fn on the main thread: at once when called there, else queued.
    void dispatch_to_main(std::function<void()> fn) const;
    void post_to_main(std::function<void()> fn) const;  // always queued
    bool on_main_thread() const noexcept;

    // The global-hotkey plug-in's backend, once that plug-in is initialised.
    std::shared_ptr<GlobalShortcut> global_shortcut() const;

    const std::shared_ptr<AppCore>& core() const noexcept { return m_core; }

private:
    std::shared_ptr<AppCore> m_core;
};

// The data folder rule without the environment, for tests.
std::expected<std::filesystem::path, ShellError> resolve_app_data_dir(const char* xdg_data_home,
                                                                      const char* home,
                                                                      std::string_view identifier);

}  // namespace kelvodrim::shell
