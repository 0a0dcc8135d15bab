/*
 * Turns a recorded reply back into comparable strings. A success keeps its plain text. A
 * rejection's text is JSON: either a bare string or an object with code and message. reply_into
 * makes a reply whose callback stores the outcome and text into an Answer and counts its runs.
 */
#include "support/answer.hpp"

namespace kelvodrim::testing {

using nlohmann::json;

std::string Answer::rejection() const {
    if (ok()) return "<resolved: " + text + ">";
    auto parsed = json::parse(text);
    return parsed.is_string() ? parsed.get<std::string>() : "<error reply: " + text + ">";
}

std::string Answer::error() const {
    if (ok()) return "<resolved: " + text + ">";
    auto parsed = json::parse(text);
    if (!parsed.is_object()) return "<rejection: " + text + ">";
    return parsed.at("code").get<std::string>() + ": " + parsed.at("message").get<std::string>();
}

std::string Answer::code() const {
    if (ok()) return "";
    // A non-throwing parse: text that is not JSON yields a discarded value, which is no object, so
    // the code comes out empty.
    auto parsed = json::parse(text, nullptr, false);
    return parsed.is_object() ? parsed.value("code", "") : "";
}

shell::Reply reply_into(Answer& answer) {
    return shell::Reply([&answer](shell::Outcome outcome, std::string text) {
        ++answer.calls;
        answer.outcome = outcome;
        answer.text = std::move(text);
    });
}

std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

}  // namespace kelvodrim::testing
