#pragma once
// The one policy where C calls into us (GLib sources and signals, D-Bus methods, WebKit's
// scheme handler, the runtime's workers): no exception unwinds back into C.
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

// What the body returns, or after a throw what the fallback returns (the value C gets back).
template <class Body, class Fallback>
auto guard_c_callback(std::string_view place, Body&& body, Fallback&& fallback) noexcept
    -> decltype(body()) {
    constexpr std::string_view kUnknown = "an exception of unknown type";
    try {
        return body();
    } catch (const std::exception& error) {
        log_escaped_exception(place, error.what());
        return fallback(std::string_view(error.what()));
    } catch (...) {
        log_escaped_exception(place, kUnknown);
        return fallback(kUnknown);
    }
}

}  // namespace kelvodrim::shell
