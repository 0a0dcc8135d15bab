#pragma once
// The one policy where C calls into us (GLib sources and signals, WebKit's scheme handler,
// the runtime's workers, the command handler): no exception unwinds back into C.
//
// The body runs. Whatever it throws is logged at ERROR, naming the place, and then the place's
// fallback runs with the exception's text: it answers the call as failed, cancels, keeps the
// watch, or, where C can take no fallback, dies through die_of_escape().

#include <exception>
#include <string_view>

namespace kelvodrim::shell {

void log_escaped_exception(std::string_view place, std::string_view what) noexcept;

// fatal() with "<place> threw: <what>", for places that have no way on.
[[noreturn]] void die_of_escape(std::string_view place, std::string_view what) noexcept;

template <class Body, class Fallback>
void guard_c_callback(std::string_view place, Body&& body, Fallback&& fallback) noexcept {
    constexpr std::string_view kUnknown = "an exception of unknown type";
    try {
        body();
    } catch (const std::exception& error) {
        log_escaped_exception(place, error.what());
        fallback(std::string_view(error.what()));
    } catch (...) {
        log_escaped_exception(place, kUnknown);
        fallback(kUnknown);
    }
}

}  // namespace kelvodrim::shell
