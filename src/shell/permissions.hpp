#pragma once
// The permission set: which plug-in commands a page may call.

#include <string>
#include <string_view>
#include <vector>

namespace kelvodrim::shell {

enum class PageOrigin : unsigned char { Local, Remote };

struct Grant {
    std::vector<std::string> keys;           // "plugin:<name>|<command>"
    std::vector<std::string> window_labels;  // plain labels, matched whole
    bool local_only = true;
};

class PermissionSet {
public:
    PermissionSet() = default;
    explicit PermissionSet(std::vector<Grant> grants) : m_grants(std::move(grants)) {}

    bool allows(std::string_view key, std::string_view window_label, PageOrigin origin) const;
    const std::vector<Grant>& grants() const noexcept { return m_grants; }

    // The file-system plug-in's scope, held for it (both lists stay empty here).
    std::vector<std::string> fs_allow;
    std::vector<std::string> fs_deny;

private:
    std::vector<Grant> m_grants;
};

// The shell's refusal text for a call outside the set.
std::string refusal_text(std::string_view key, std::string_view window_label);

}  // namespace kelvodrim::shell
