#pragma once
// Argument decoding: JSON values into the commands' argument kinds, failing with
// the shell's plain rejection texts.

#include <cstdint>
#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/instant.hpp"
#include "shell/invoke.hpp"
#include "shell/state.hpp"

namespace kelvodrim::commands {

using Json = nlohmann::json;

// A decoder's text on failure ("invalid type: …", "missing field `…`", …).
template <class T>
using DecodeResult = std::expected<T, std::string>;

// "integer `5`", "floating point `5.0`", "string \"5\"", "null", "boolean `true`", "map", …
std::string describe_value(const Json& value);

DecodeResult<std::string> decode_text(const Json& value);
DecodeResult<bool> decode_bool(const Json& value);
DecodeResult<std::int64_t> decode_i64(const Json& value);
DecodeResult<Instant> decode_instant(const Json& value);

// Reads one command's arguments in order. The first failure sticks: later reads return
// defaults without looking, and reject() answers the call with that failure's text.
class ArgReader {
public:
    ArgReader(std::string_view command, const shell::Invoke& invoke);

    // `state`: the value of type T in the shell's shared state.
    template <class T>
    std::shared_ptr<T> state() {
        if (failed()) return nullptr;
        auto value = m_state ? m_state->try_get<T>() : nullptr;
        if (!value) fail_state();
        return value;
    }

    std::string text(std::string_view key);
    Instant instant(std::string_view key);
    bool optional_bool(std::string_view key, bool fallback);
    std::int64_t optional_i64(std::string_view key, std::int64_t fallback);

    // A required argument decoded by `decode` (the input records).
    template <class T>
    T value(std::string_view key, DecodeResult<T> (*decode)(const Json&)) {
        const Json* json = lookup(key, true);
        if (!json) return T{};
        return take(key, decode(*json));
    }

    bool failed() const noexcept { return m_failure.has_value(); }
    // Answers the call with the failure's plain text.
    void reject(shell::Reply& reply);

private:
    // The key's value; null when absent (then `required` records the failure) or failed.
    const Json* lookup(std::string_view key, bool required);
    void fail_state();
    void fail_arg(std::string_view key, std::string_view decoder_text);

    template <class T>
    T take(std::string_view key, DecodeResult<T>&& decoded) {
        if (decoded) return std::move(*decoded);
        fail_arg(key, decoded.error());
        return T{};
    }

    std::string_view m_command;
    const shell::Payload& m_payload;
    const shell::StateMap* m_state;
    std::optional<std::string> m_failure;
};

}  // namespace kelvodrim::commands
