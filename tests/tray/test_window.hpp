#pragma once
// A window for the display-free tests: it records what the handlers ask of it.

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "shell/window.hpp"

namespace kelvodrim::testing {

class RecordingWindow final : public shell::Window {
public:
    explicit RecordingWindow(std::string label, std::vector<std::string> views = {})
        : m_label(std::move(label)), m_views(views.empty() ? std::vector{m_label} : views) {}
    const std::string& label() const noexcept override { return m_label; }
    std::vector<std::string> webview_labels() const override { return m_views; }
    // Every request fails, so the tests see that none is skipped after a failure.
    std::expected<void, shell::ShellError> show() override { return record("show"); }
    std::expected<void, shell::ShellError> set_focus() override { return record("focus"); }
    std::expected<void, shell::ShellError> unminimize() override { return record("unminimize"); }
    void call_page_callback(std::uint32_t id, const std::string& argument) override {
        page_calls.emplace_back(id, nlohmann::json::parse(argument));
    }

    std::vector<std::string> requests;
    std::vector<std::pair<std::uint32_t, nlohmann::json>> page_calls;

private:
    std::expected<void, shell::ShellError> record(const char* what) {
        requests.emplace_back(what);
        return std::unexpected(shell::ShellError("refused"));
    }
    std::string m_label;
    std::vector<std::string> m_views;
};

}  // namespace kelvodrim::testing
