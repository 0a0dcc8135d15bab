/*
 * Parses accelerator text such as "CmdOrCtrl+Shift+F5" into modifier bits and an X keysym name.
 * Parts are split on '+', trimmed and matched without regard to case; every part before the last
 * must be a modifier, and the last must be a key that is not a modifier. Each failure returns a
 * message quoting the whole text.
 */
#include "shell/gtk/hotkeys_accelerator.hpp"

#include <array>
#include <cctype>
#include <utility>

namespace kelvodrim::shell::gtk {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char comes first because tolower is undefined for negative char values.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return std::string(text);
}

unsigned modifier_bit(const std::string& name) {
    // Several names share one bit, so "Ctrl+Control+A" is accepted and sets the control bit once.
    static constexpr std::array<std::pair<std::string_view, unsigned>, 12> kNames{{
        {"commandorcontrol", kModControl},
        {"cmdorctrl", kModControl},
        {"control", kModControl},
        {"ctrl", kModControl},
        {"shift", kModShift},
        {"alt", kModAlt},
        {"option", kModAlt},
        {"super", kModSuper},
        {"meta", kModSuper},
        {"command", kModSuper},
        {"cmd", kModSuper},
        {"win", kModSuper},
    }};
    for (const auto& [n, bit] : kNames)
        if (n == name) return bit;
    return 0;
}

// The X keysym name of a key token, or empty when the token names no key.
std::string keysym_name(const std::string& token) {
    const std::string key = lower(token);
    // A single character that is a letter or digit is its own keysym in lower case, so "A" gives
    // "a"; punctuation such as "/" names no key.
    if (key.size() == 1) {
        const unsigned char c = static_cast<unsigned char>(key[0]);
        if (std::isalnum(c)) return key;  // XK_a..XK_z, XK_0..XK_9
        return {};
    }
    // Two or three characters starting with f must be F1 to F24: "f12" gives "F12", while "f0",
    // "f25" and "fx" name no key.
    if (key[0] == 'f' && key.size() <= 3) {
        int n = 0;
        for (std::size_t i = 1; i < key.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(key[i]))) return {};
            n = n * 10 + (key[i] - '0');
        }
        if (n >= 1 && n <= 24) return "F" + std::to_string(n);
        return {};
    }
    // Looked up in lower case and mapped to X keysym names, so "PageUp" gives "Prior".
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kNamed{{
        {"space", "space"},
        {"tab", "Tab"},
        {"enter", "Return"},
        {"return", "Return"},
        {"escape", "Escape"},
        {"esc", "Escape"},
        {"backspace", "BackSpace"},
        {"delete", "Delete"},
        {"insert", "Insert"},
        {"home", "Home"},
        {"end", "End"},
        {"pageup", "Prior"},
        {"pagedown", "Next"},
        {"up", "Up"},
        {"down", "Down"},
        {"left", "Left"},
        {"right", "Right"},
    }};
    for (const auto& [n, sym] : kNamed)
        if (n == key) return std::string(sym);
    return {};
}

}  // namespace

std::expected<Accelerator, std::string> parse_accelerator(std::string_view text) {
    if (trimmed(text).empty()) return std::unexpected("empty accelerator");
    Accelerator result;
    std::size_t start = 0;
    while (true) {
        const std::size_t plus = text.find('+', start);
        // When no '+' is left, substr to npos takes the rest of the text as the last part.
        const std::string token =
            trimmed(text.substr(start, plus == std::string_view::npos ? text.npos : plus - start));
        const bool last = plus == std::string_view::npos;
        // Empty parts come from "Ctrl++A", from a leading or trailing '+', or from only spaces
        // between two.
        if (token.empty())
            return std::unexpected("empty part in accelerator \"" + std::string(text) + "\"");
        if (!last) {
            const unsigned bit = modifier_bit(lower(token));
            if (bit == 0)
                return std::unexpected("unknown modifier \"" + token + "\" in accelerator \"" +
                                       std::string(text) + "\"");
            result.modifiers |= bit;
            start = plus + 1;
            continue;
        }
        // A lone modifier such as "Shift", or "Ctrl+Alt", ends in a modifier and is refused as
        // having no key.
        if (modifier_bit(lower(token)) != 0)
            return std::unexpected("accelerator \"" + std::string(text) + "\" has no key");
        result.keysym = keysym_name(token);
        if (result.keysym.empty())
            return std::unexpected("unknown key \"" + token + "\" in accelerator \"" +
                                   std::string(text) + "\"");
        return result;
    }
}

}  // namespace kelvodrim::shell::gtk
