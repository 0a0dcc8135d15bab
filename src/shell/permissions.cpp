/*
 * allows passes a call when any one grant meets all three tests: a remote page fails a local-only
 * grant, the window label must be listed, and the key must be listed, both by exact equality. With
 * no grants, nothing is allowed.
 */
#include "shell/permissions.hpp"

#include <algorithm>

namespace kelvodrim::shell {

bool PermissionSet::allows(std::string_view key, std::string_view window_label,
                           PageOrigin origin) const {
    return std::ranges::any_of(m_grants, [&](const Grant& grant) {
        if (grant.local_only && origin != PageOrigin::Local) return false;
        if (std::ranges::find(grant.window_labels, window_label) == grant.window_labels.end())
            return false;
        return std::ranges::find(grant.keys, key) != grant.keys.end();
    });
}

std::string refusal_text(std::string_view key, std::string_view window_label) {
    return std::string(key) + " not allowed on window \"" + std::string(window_label) +
           "\": it is not in the permission set";
}

}  // namespace kelvodrim::shell
