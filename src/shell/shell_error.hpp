#pragma once
// The shell's own failure: a text, and a Debug form `ShellError("text")`.

#include <string>

#include "error.hpp"

namespace kelvodrim::shell {

class ShellError final : public ErrorSource {
public:
    explicit ShellError(std::string text) : m_text(std::move(text)) {}
    const std::string& text() const noexcept { return m_text; }
    std::string message() const override { return m_text; }
    std::string debug() const override;

private:
    std::string m_text;
};

}  // namespace kelvodrim::shell
