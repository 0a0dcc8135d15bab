/*
 * Payload holds either a heap-held JSON value or a byte vector. Reply owns a ReplyState whose sink
 * may be called once, and a moved Reply takes that state with it. Every answer goes through
 * answer(), which aborts on a second answer or on a moved-from handle.
 */
#include "shell/invoke.hpp"

#include <nlohmann/json.hpp>

#include "base/fatal.hpp"
#include "shell/text.hpp"

namespace kelvodrim::shell {

Payload::Payload() : m_json(std::make_unique<nlohmann::json>()) {}
Payload::Payload(nlohmann::json value)
    : m_json(std::make_unique<nlohmann::json>(std::move(value))) {}
Payload::Payload(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}
Payload::Payload(const Payload& other)
    : m_json(other.m_json ? std::make_unique<nlohmann::json>(*other.m_json) : nullptr),
      m_bytes(other.m_bytes) {}
Payload::Payload(Payload&&) noexcept = default;
Payload& Payload::operator=(const Payload& other) {
    // Copies into a temporary and then move-assigns it, so a JSON copy that throws leaves this
    // payload unchanged.
    if (this != &other) *this = Payload(other);
    return *this;
}
Payload& Payload::operator=(Payload&&) noexcept = default;
Payload::~Payload() = default;

bool operator==(const Payload& a, const Payload& b) {
    if (a.m_json && b.m_json) return *a.m_json == *b.m_json;
    // A JSON payload never equals a bytes payload; two bytes payloads compare by their contents.
    return !a.m_json && !b.m_json && a.m_bytes == b.m_bytes;
}

struct ReplyState {
    ReplySink sink;
    bool answered = false;
};

namespace {

void answer(ReplyState* state, Outcome outcome, std::string json_text) {
    if (!state) fatal("a moved-from reply was answered");
    if (state->answered) fatal("a reply was answered twice");
    // The flag is set before the sink runs. A sink that throws still leaves the reply answered, so
    // the destructor does not abort, and a sink that answers again trips the twice check.
    state->answered = true;
    // The sink is released right after use so whatever it holds is not kept alive.
    auto sink = std::move(state->sink);
    sink(outcome, std::move(json_text));
}

}  // namespace

Reply::Reply(ReplySink sink) : m_state(std::make_unique<ReplyState>()) {
    if (!sink) fatal("a reply needs a sink");
    m_state->sink = std::move(sink);
}

Reply::Reply(Reply&& other) noexcept : m_state(std::move(other.m_state)) {}

Reply& Reply::operator=(Reply&& other) noexcept {
    // Overwriting an unanswered reply would lose its caller just like dropping it.
    if (this != &other && m_state && !m_state->answered) fatal("an unanswered reply was replaced");
    m_state = std::move(other.m_state);
    return *this;
}

Reply::~Reply() {
    // A moved-from handle has no state and ends silently.
    if (!m_state || m_state->answered) return;
    // A throw on its way up: the caller still hears, and whoever catches it logs it.
    if (std::uncaught_exceptions() > m_exceptions) {
        answer(m_state.get(), Outcome::Failed, json_string("the call could not be carried out"));
        return;
    }
    fatal("a reply was dropped without an answer");
}

void Reply::resolve(std::string json_text) {
    answer(m_state.get(), Outcome::Resolved, std::move(json_text));
}

void Reply::reject_json(std::string json_text) {
    answer(m_state.get(), Outcome::Rejected, std::move(json_text));
}

void Reply::reject_text(std::string_view text) {
    answer(m_state.get(), Outcome::Rejected, json_string(text));
}

bool Reply::answered() const noexcept {
    return m_state && m_state->answered;
}

}  // namespace kelvodrim::shell
