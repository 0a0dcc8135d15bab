/*
 * Decides where the web view may go and what happens when a page commits. decide_policy handles
 * only navigation and new-window decisions: page addresses, blob downloads of page data and about:
 * addresses are used, and anything else is ignored. New-window requests never open a window; a
 * link that may_open_externally accepts goes to the desktop's default handler. Before a page
 * navigation is used, renew_key runs on the GtkRun. When that load commits, on_load_changed copies
 * pending_key into current_key and drops the window's event registrations. Both handlers are
 * connected through window_signals, with the GtkRun as their user data.
 */
#include "shell/gtk/navigation.hpp"

#include "log/log.hpp"
#include "shell/bridge.hpp"
#include "shell/callback_guard.hpp"
#include "shell/events.hpp"
#include "shell/gtk/launch.hpp"
#include "shell/gtk/window.hpp"
#include "shell/plugins.hpp"

namespace kelvodrim::shell::gtk {

namespace {

constexpr std::string_view kLogTarget = "shell::gtk";

// A null address counts as not a page.
bool is_page(const char* uri) {
    return uri && is_page_address(uri);
}

// Downloads of the pages' own data.
bool is_page_blob(const char* uri) {
    // The rest after the prefix must itself be a page address, so a blob of a page qualifies and a
    // blob of any other origin does not.
    constexpr std::string_view kBlob = "blob:";
    return uri && std::string_view(uri).starts_with(kBlob) &&
           is_page_address(std::string_view(uri).substr(kBlob.size()));
}

gboolean decide_policy(GtkRun& shell, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type) {
    // FALSE leaves every other decision type, such as responses, to WebKit's default handling.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // No second window: allowed links go to the desktop, the rest nowhere.
        if (uri && may_open_externally(uri)) {
            // A failed launch is only logged; the request is still ignored below.
            if (auto opened = launch_default_uri(uri); !opened) {
                KLOG(log::Level::Warn, kLogTarget, "opening a link failed",
                     {"error", opened.error().debug()});
            }
        }
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // renew_key runs before the decision is used, so the key is in place before the page commits.
    if (is_page(uri)) {
        renew_key(shell);
        webkit_policy_decision_use(decision);
    } else if (is_page_blob(uri) || (uri && std::string_view(uri).starts_with("about:"))) {
        webkit_policy_decision_use(decision);
    } else {
        webkit_policy_decision_ignore(decision);  // never a remote address
    }
    return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
    // Undecided after a throw: the view goes nowhere.
    return guard_c_callback(
        "a navigation decision",
        [&] { return decide_policy(*static_cast<GtkRun*>(data), decision, type); },
        [decision](std::string_view) -> gboolean {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        });
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto& shell = *static_cast<GtkRun*>(data);
    // Only the commit moves the key and clears the old page's registrations; the other load events
    // return here.
    if (event != WEBKIT_LOAD_COMMITTED) return;
    // The old page's callbacks are gone with it; after a throw they stay, never called, and
    // the page's calls may be refused.
    guard_c_callback(
        "a page load",
        [&] {
            shell.current_key = shell.pending_key;
            shell.app.handle().events().forget_window(shell.view_window->label());
        },
        [](std::string_view) {});
}

}  // namespace

void connect_navigation(GtkRun& shell, WebKitWebView* view) {
    shell.window_signals.connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
    shell.window_signals.connect(view, "load-changed", G_CALLBACK(on_load_changed), &shell);
}

}  // namespace kelvodrim::shell::gtk
