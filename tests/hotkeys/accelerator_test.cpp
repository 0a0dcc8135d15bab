/*
 * Checks parse_accelerator both ways: valid texts must yield the expected modifier bits and key
 * name, and invalid ones must fail with an error text containing a given fragment.
 */
#include <gtest/gtest.h>

#include "shell/gtk/hotkeys_accelerator.hpp"

namespace {

using kelvodrim::shell::gtk::Accelerator;
using kelvodrim::shell::gtk::parse_accelerator;
using namespace kelvodrim::shell::gtk;

struct Good {
    const char* text;
    Accelerator expected;
};

// The table expects CommandOrControl, CmdOrCtrl, ctrl and Control all to set the control bit once.
// Case and spaces around "+" do not matter. Letter keys come out in lower case, F12 in upper case,
// PageUp becomes "Prior" and Space becomes "space".
TEST(Accelerator, ParsesModifiersAndKeys) {
    const Good cases[] = {
        {"CommandOrControl+Shift+S", {kModControl | kModShift, "s"}},
        {"CommandOrControl+Shift+M", {kModControl | kModShift, "m"}},
        {"ctrl + alt + f12", {kModControl | kModAlt, "F12"}},
        {"Super+Space", {kModSuper, "space"}},
        {"Shift+PageUp", {kModShift, "Prior"}},
        {"CmdOrCtrl+Control+7", {kModControl, "7"}},
        {"Escape", {0, "Escape"}},
    };
    for (const Good& c : cases) {
        auto parsed = parse_accelerator(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error();
        EXPECT_EQ(*parsed, c.expected) << c.text;
    }
}

// Only a fragment has to appear, so the error may add more text. "Ctrl+S+M" shows that every part
// before the last is read as a modifier.
TEST(Accelerator, RejectsWithATextNamingTheFault) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "empty accelerator"},
        {"Ctrl+Shift", "has no key"},
        {"Ctrl++S", "empty part"},
        {"Ctrl+Shift+", "empty part"},
        {"Hyper+S", "unknown modifier \"Hyper\""},
        {"Ctrl+F25", "unknown key \"F25\""},
        {"Ctrl+S+M", "unknown modifier \"S\""},
        {"Ctrl+#", "unknown key \"#\""},
    };
    for (const auto& [text, fragment] : cases) {
        auto parsed = parse_accelerator(text);
        ASSERT_FALSE(parsed.has_value()) << text;
        EXPECT_NE(parsed.error().find(fragment), std::string::npos)
            << text << ": " << parsed.error();
    }
}

}  // namespace
