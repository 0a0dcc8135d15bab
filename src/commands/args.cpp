/*
 * Turns JSON argument values into the commands' types and builds the rejection texts. Each decoder
 * returns either the value or a text such as "invalid type: string \"5\", expected i64", built
 * with describe_value(). ArgReader looks up each key in the invoke's JSON object and decodes it
 * through take(). On the first failure it stores "invalid args `key` for command `name`: <text>".
 * After that, every lookup returns nothing, so reject() sends that first text.
 */
#include "commands/args.hpp"

#include <array>
#include <charconv>
#include <limits>

#include "error.hpp"

namespace kelvodrim::commands {

namespace {

constexpr std::string_view kExpectText = "a string";
constexpr std::string_view kExpectBool = "a boolean";
constexpr std::string_view kExpectI64 = "i64";
constexpr std::string_view kExpectInstant = "an RFC 3339 formatted date and time string";
constexpr std::string_view kExpectInstantInRange =
    "a date and time from 0000-01-01T00:00:00Z to 9999-12-31T23:59:59.999999999Z";

// Shortest text that reads back as the same double, never in exponent form, and
// always with a decimal point ("5.0", "12.5").
std::string format_float(double value) {
    // Fixed notation, so never exponent form; with no precision given, to_chars writes the
    // shortest digits that read back as the same double.
    std::array<char, 400> buffer{};
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed);
    if (error != std::errc{}) return "NaN";
    std::string text(buffer.data(), end);
    // A whole value such as 5 prints as "5" and gains ".0". "12.5" and the non-finite texts
    // already contain one of these characters, so they are left as they are.
    if (text.find_first_of(".eEna") == std::string::npos) text += ".0";
    return text;
}

std::string wrong_type(const Json& value, std::string_view expected) {
    return "invalid type: " + describe_value(value) + ", expected " + std::string(expected);
}

}  // namespace

std::string describe_value(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
        // A discarded value is described as null.
        case Json::value_t::discarded:
            return "null";
        case Json::value_t::boolean:
            return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case Json::value_t::number_integer:
            return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        case Json::value_t::number_unsigned:
            return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        case Json::value_t::number_float:
            return "floating point `" + format_float(value.get<double>()) + "`";
        case Json::value_t::string: {
            std::string out = "string ";
            out += debug_quoted(value.get_ref<const std::string&>());
            return out;
        }
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        case Json::value_t::binary:
            return "byte array";
    }
    return "null";
}

DecodeResult<std::string> decode_text(const Json& value) {
    if (!value.is_string()) return std::unexpected(wrong_type(value, kExpectText));
    return value.get<std::string>();
}

DecodeResult<bool> decode_bool(const Json& value) {
    if (!value.is_boolean()) return std::unexpected(wrong_type(value, kExpectBool));
    return value.get<bool>();
}

DecodeResult<std::int64_t> decode_i64(const Json& value) {
    // nlohmann counts unsigned numbers as integers too, so they are excluded here and
    // range-checked below.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        // Values up to 9223372036854775807 convert. 9223372036854775808 has the right type but is
        // out of range, so it gets "invalid value" rather than "invalid type".
        if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return static_cast<std::int64_t>(number);
        }
        return std::unexpected("invalid value: " + describe_value(value) + ", expected " +
                               std::string(kExpectI64));
    }
    // Floats, strings and every other type land here; 5.0 gives "invalid type: floating point
    // `5.0`, expected i64".
    return std::unexpected(wrong_type(value, kExpectI64));
}

DecodeResult<Instant> decode_instant(const Json& value) {
    if (!value.is_string()) return std::unexpected(wrong_type(value, kExpectInstant));
    auto instant = Instant::parse_rfc3339(value.get_ref<const std::string&>());
    // A parse failure is passed up with the parser's own text.
    if (!instant) return instant;
    // The stored form has four year digits only within these years; a row outside them
    // could be written but never read back.
    constexpr std::int64_t kFirstSecond = -62'167'219'200;  // 0000-01-01T00:00:00Z
    constexpr std::int64_t kPastLast = 253'402'300'800;     // 10000-01-01T00:00:00Z
    // The range is half-open: the first second of year 0 is accepted, the first second of year
    // 10000 is not.
    if (instant->unix_seconds() < kFirstSecond || instant->unix_seconds() >= kPastLast) {
        return std::unexpected("invalid value: " + describe_value(value) + ", expected " +
                               std::string(kExpectInstantInRange));
    }
    return instant;
}

// Keeps a reference to the payload and a raw pointer to the state map, so the reader must not
// outlive the invoke it reads.
ArgReader::ArgReader(std::string_view command, const shell::Invoke& invoke)
    : m_command(command), m_payload(invoke.payload), m_state(invoke.state.get()) {}

const Json* ArgReader::lookup(std::string_view key, bool required) {
    // After a failure nothing more is looked up or recorded, which keeps the first failure's text.
    if (failed()) return nullptr;
    const auto* json = m_payload.json();
    if (!json) {
        fail_arg(key, "command " + std::string(m_command) + " expected a value for key " +
                          std::string(key) + " but the IPC call used a bytes payload");
        return nullptr;
    }
    // A JSON payload that is not an object behaves as if every key were absent.
    if (json->is_object()) {
        auto it = json->find(key);
        if (it != json->end()) return &*it;
    }
    if (required) {
        fail_arg(key,
                 "command " + std::string(m_command) + " missing required key " + std::string(key));
    }
    return nullptr;
}

std::string ArgReader::text(std::string_view key) {
    const Json* json = lookup(key, true);
    if (!json) return {};
    return take(key, decode_text(*json));
}

Instant ArgReader::instant(std::string_view key) {
    const Json* json = lookup(key, true);
    if (!json) return {};
    return take(key, decode_instant(*json));
}

bool ArgReader::optional_bool(std::string_view key, bool fallback) {
    const Json* json = lookup(key, false);
    // An explicit null counts as absent. A present value of the wrong type records a failure and
    // returns false through take().
    if (!json || json->is_null()) return fallback;
    return take(key, decode_bool(*json));
}

std::int64_t ArgReader::optional_i64(std::string_view key, std::int64_t fallback) {
    const Json* json = lookup(key, false);
    if (!json || json->is_null()) return fallback;
    return take(key, decode_i64(*json));
}

void ArgReader::fail_state() {
    m_failure = "state not managed for field `state` on command `" + std::string(m_command) +
                "`. You must call `.manage()` before using this command";
}

void ArgReader::fail_arg(std::string_view key, std::string_view decoder_text) {
    m_failure = "invalid args `" + std::string(key) + "` for command `" + std::string(m_command) +
                "`: " + std::string(decoder_text);
}

// Precondition: failed() is true; with no failure recorded, value() throws
// std::bad_optional_access.
void ArgReader::reject(shell::Reply& reply) {
    reply.reject_text(m_failure.value());
}

}  // namespace kelvodrim::commands
