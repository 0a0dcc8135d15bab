/*
 * Logs an exception that reached a C callback, and ends the process with a bounded message for
 * places that have no fallback.
 */
#include "shell/callback_guard.hpp"

#include <cstdio>

#include "base/fatal.hpp"
#include "log/log.hpp"

namespace kelvodrim::shell {

void log_escaped_exception(std::string_view place, std::string_view what) noexcept {
    KLOG(log::Level::Error, "kelvodrim::shell", "an exception stopped at a C callback",
         {"place", std::string(place)}, {"error", std::string(what)});
}

void die_of_escape(std::string_view place, std::string_view what) noexcept {
    // fatal() allocates nothing, so neither does its text.
    char text[512];
    // The precision arguments print string views, which need not end in a terminator; a longer
    // text is cut to fit the buffer.
    std::snprintf(text, sizeof text, "%.*s threw: %.*s", static_cast<int>(place.size()),
                  place.data(), static_cast<int>(what.size()), what.data());
    fatal(text);
}

}  // namespace kelvodrim::shell
