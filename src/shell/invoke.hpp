#pragma once
// The invoke record: one page call as the shell hands it to a command handler.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace kelvodrim::shell {

class StateMap;

// A call's argument payload: parsed JSON, or the raw bytes the page sent. The JSON is held
// through a pointer, so that what only passes a payload on needs the library's declarations
// alone; what reads or makes one includes <nlohmann/json.hpp>.
class Payload {
public:
    Payload();  // JSON null
    Payload(nlohmann::json value);
    Payload(std::vector<std::uint8_t> bytes);
    Payload(const Payload& other);
    Payload(Payload&&) noexcept;
    Payload& operator=(const Payload& other);
    Payload& operator=(Payload&&) noexcept;
    ~Payload();

    // The JSON, or null when the page sent bytes.
    const nlohmann::json* json() const noexcept { return m_json.get(); }
    // The bytes, or null when the payload is JSON.
    const std::vector<std::uint8_t>* bytes() const noexcept { return m_json ? nullptr : &m_bytes; }

    friend bool operator==(const Payload& a, const Payload& b);

private:
    std::unique_ptr<nlohmann::json> m_json;  // null for bytes
    std::vector<std::uint8_t> m_bytes;
};

// How an answer reaches the caller: resolved with a JSON text, or rejected with a JSON text
// (an ErrorReply object, or a JSON string for the shell's own texts); failed, with a JSON
// string, when a throw in our own code dropped the call unanswered.
enum class Outcome : unsigned char { Resolved, Rejected, Failed };
using ReplySink = std::function<void(Outcome, std::string json_text)>;

// Answers exactly once. Dropped unanswered while an exception unwinds past it, it answers as
// Failed; dropped unanswered otherwise, it aborts (a broken assumption).
class Reply {
public:
    explicit Reply(ReplySink sink);
    Reply(Reply&&) noexcept;
    Reply& operator=(Reply&&) noexcept;
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    ~Reply();

    void resolve(std::string json_text);
    void reject_json(std::string json_text);
    // A plain text, delivered as a JSON string.
    void reject_text(std::string_view text);
    bool answered() const noexcept;

private:
    std::unique_ptr<struct ReplyState> m_state;
    int m_exceptions = std::uncaught_exceptions();  // in flight when this handle was made
};

struct Invoke {
    std::string command;
    Payload payload;
    Reply reply;
    std::string window_label;         // the calling web view
    std::shared_ptr<StateMap> state;  // the shell's shared state
};

// Returns false when the name is not the handler's; the shell then rejects the call.
using InvokeHandler = std::function<bool(Invoke&&)>;

}  // namespace kelvodrim::shell
