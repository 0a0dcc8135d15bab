#pragma once
// Instant: a UTC date and time with nanosecond precision that keeps a leap second.

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace kelvodrim {

class Instant {
public:
    // 1970-01-01T00:00:00Z.
    constexpr Instant() = default;

    // Seconds since the Unix epoch and nanoseconds past that second; nanoseconds of
    // 1'000'000'000 and more mark a leap second (written as second 60).
    // Fails with "input is out of range" outside years -262143 to 262142, for nanos >= 2e9,
    // or for a leap second that does not follow second 59.
    static std::expected<Instant, std::string> from_unix(std::int64_t seconds, std::uint32_t nanos);

    // The system clock, truncated to 100 ns.
    static Instant now();

    // Strict RFC 3339, any offset, converted to UTC. Errors use the parser's wording:
    // "premature end of input", "input contains invalid characters", "input is out of range",
    // "trailing input".
    static std::expected<Instant, std::string> parse_rfc3339(std::string_view text);
    // A TEXT column: RFC 3339 first, then the database's own forms ("2026-06-01 10:00:00",
    // to the minute, optional fraction, optional "Z" or offset; no offset is UTC).
    static std::expected<Instant, std::string> from_column_text(std::string_view text);
    // An INTEGER column: seconds since the Unix epoch.
    static std::expected<Instant, std::string> from_unix_seconds(std::int64_t seconds);
    // A REAL column: a Julian day number, fraction kept to the nanosecond.
    static std::expected<Instant, std::string> from_julian_day(double day);

    // Appends what from_column_text(text)->append_reply(out) would, by copying the text, when
    // it is in the canonical form of this program or of its database; returns false and
    // appends nothing for any other text, which then takes the general way.
    static bool append_reply_of_column_text(std::string_view text, std::string& out);

    std::int64_t unix_seconds() const noexcept { return m_seconds; }
    // Past unix_seconds(); 1e9 and more during a leap second.
    std::uint32_t nanos() const noexcept { return m_nanos; }
    bool is_leap_second() const noexcept { return m_nanos >= 1'000'000'000U; }

    // "2026-06-01T10:00:00.250+00:00": the form bound to SQL.
    void append_stored(std::string& out) const;
    // "2026-06-01T10:00:00.250Z": the form written into replies.
    void append_reply(std::string& out) const;
    std::string to_stored() const;
    std::string to_reply() const;

    friend constexpr auto operator<=>(const Instant&, const Instant&) = default;

private:
    constexpr Instant(std::int64_t seconds, std::uint32_t nanos)
        : m_seconds(seconds), m_nanos(nanos) {}
    std::int64_t m_seconds = 0;
    std::uint32_t m_nanos = 0;
};

// Whole seconds from start to end, truncated toward zero, never less than 1.
std::int64_t duration_sec(const Instant& start, const Instant& end) noexcept;

}  // namespace kelvodrim
