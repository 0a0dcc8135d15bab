#pragma once
// Accelerator texts such as "CommandOrControl+Shift+S", parsed without any display.

#include <expected>
#include <string>
#include <string_view>

namespace kelvodrim::shell::gtk {

enum Modifier : unsigned {
    kModShift = 1u << 0,
    kModControl = 1u << 1,
    kModAlt = 1u << 2,
    kModSuper = 1u << 3,
};

struct Accelerator {
    unsigned modifiers = 0;  // Modifier bits
    std::string keysym;      // the X keysym name of the key: "s", "F5", "space"
    bool operator==(const Accelerator&) const = default;
};

// Modifier and key names are matched without regard to case; "CommandOrControl"
// means Control here. The error text names what did not parse.
std::expected<Accelerator, std::string> parse_accelerator(std::string_view text);

}  // namespace kelvodrim::shell::gtk
