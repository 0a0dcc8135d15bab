/*
 * Reads and writes Instant, a count of Unix seconds plus nanoseconds in which a leap second is
 * second 59 carrying nanos from 1e9 to below 2e9. Text is read by parse(), which handles strict
 * RFC 3339 or the looser database grammar and names each failure. The two shapes the database
 * holds also have the read_stored_shape fast path, and from_column_text tries the paths in that
 * order. For output, append_form writes the calendar form with a given offset.
 * append_reply_of_column_text copies stored text straight into reply form when that yields the
 * same characters.
 */
#include "core/instant.hpp"

#include <time.h>

#include <cmath>
#include <cstdio>
#include <optional>

#include "base/try.hpp"

namespace kelvodrim {
namespace {

constexpr std::uint32_t kNanosPerSecond = 1'000'000'000U;
constexpr std::int64_t kSecondsPerDay = 86'400;
constexpr std::int64_t kMinYear = -262'143;
constexpr std::int64_t kMaxYear = 262'142;

// The failure texts shared by all reader paths, held as views of static strings so the Reader
// returns them without allocating.
constexpr std::string_view kPrematureEnd = "premature end of input";
constexpr std::string_view kInvalidCharacters = "input contains invalid characters";
constexpr std::string_view kOutOfRange = "input is out of range";
constexpr std::string_view kTrailingInput = "trailing input";

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
    // The year is counted from March so the leap day falls last: January and February belong to
    // the year before. An era is 400 years, or 146,097 days, found by floor division so negative
    // years land in the right era.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto year_of_era = static_cast<unsigned>(year - era * 400);
    const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146'097 + static_cast<std::int64_t>(day_of_era) - 719'468;
}

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

constexpr CivilDate civil_from_days(std::int64_t days) {
    // Inverse of days_from_civil: it shifts to the algorithm's origin, finds the era by floor
    // division, then finds the year, the day and the March-based month within it.
    days += 719'468;
    const std::int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
    const auto day_of_era = static_cast<unsigned>(days - era * 146'097);
    const unsigned year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36'524 - day_of_era / 146'096) / 365;
    const unsigned day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const unsigned mp = (5 * day_of_year + 2) / 153;
    const unsigned day = day_of_year - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Instant's valid range in seconds, from the first second of kMinYear to the last second of
// kMaxYear.
constexpr std::int64_t kMinSeconds = days_from_civil(kMinYear, 1, 1) * kSecondsPerDay;
constexpr std::int64_t kMaxSeconds =
    days_from_civil(kMaxYear, 12, 31) * kSecondsPerDay + kSecondsPerDay - 1;

constexpr bool is_leap_year(std::int64_t year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

constexpr unsigned days_in_month(std::int64_t year, unsigned month) {
    constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be in 1..12, since kDays is indexed with month - 1.
    return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

using Parsed = std::expected<Instant, std::string>;

std::unexpected<std::string> fail(std::string_view message) {
    return std::unexpected(std::string(message));
}

// Which spelling a text is read in.
enum class Grammar { Rfc3339, DatabaseForm };

// A hand-written reader so that every failure names what went wrong, the way the
// page arguments' error texts expect.
class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    bool at_end() const { return m_pos == m_text.size(); }
    // Valid only while at_end() is false, and each caller checks that first.
    char peek() const { return m_text[m_pos]; }

    // Exactly `count` digits.
    std::expected<unsigned, std::string_view> digits(std::size_t count) {
        // The position moves only past digits read, so a failure leaves it at the offending
        // character.
        unsigned value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (at_end()) return std::unexpected(kPrematureEnd);
            const char c = peek();
            if (c < '0' || c > '9') return std::unexpected(kInvalidCharacters);
            value = value * 10 + static_cast<unsigned>(c - '0');
            ++m_pos;
        }
        return value;
    }

    // Consumes one character if it is any of those in allowed; for example, "Tt " accepts either
    // case of T or a space as the date-time separator.
    std::expected<void, std::string_view> expect(std::string_view allowed) {
        if (at_end()) return std::unexpected(kPrematureEnd);
        if (allowed.find(peek()) == std::string_view::npos)
            return std::unexpected(kInvalidCharacters);
        ++m_pos;
        return {};
    }

    bool accept(char c) {
        if (!at_end() && peek() == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    // One or more digits after the point; digits past the ninth are read and dropped.
    std::expected<std::uint32_t, std::string_view> fraction() {
        // The point is already consumed here, and at least one digit must follow. Padding to nine
        // digits makes ".5" 500,000,000 nanoseconds and ".123" 123,000,000.
        if (at_end()) return std::unexpected(kPrematureEnd);
        std::uint32_t nanos = 0;
        std::size_t count = 0;
        while (!at_end() && peek() >= '0' && peek() <= '9') {
            if (count < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(peek() - '0');
            ++count;
            ++m_pos;
        }
        if (count == 0) return std::unexpected(kInvalidCharacters);
        for (; count < 9; ++count) nanos *= 10;
        return nanos;
    }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

// The reader's failures are static texts; the parse result owns its text.
Parsed parse(std::string_view text, Grammar grammar) {
    Reader in(text);
    // RFC 3339 requires seconds and a zone, and also accepts lower-case 't' and 'z'. The database
    // form may leave out the seconds and the zone, and no zone reads as UTC.
    const bool rfc = grammar == Grammar::Rfc3339;

    const unsigned year = KELVODRIM_TRY_WITH(in.digits(4), std::string);
    KELVODRIM_TRY_WITH(in.expect("-"), std::string);
    const unsigned month = KELVODRIM_TRY_WITH(in.digits(2), std::string);
    KELVODRIM_TRY_WITH(in.expect("-"), std::string);
    const unsigned day = KELVODRIM_TRY_WITH(in.digits(2), std::string);
    KELVODRIM_TRY_WITH(in.expect(rfc ? "Tt " : "T "), std::string);
    const unsigned hour = KELVODRIM_TRY_WITH(in.digits(2), std::string);
    KELVODRIM_TRY_WITH(in.expect(":"), std::string);
    const unsigned minute = KELVODRIM_TRY_WITH(in.digits(2), std::string);

    unsigned second = 0;
    std::uint32_t nanos = 0;
    // In the database form the seconds exist only if a ':' follows the minutes; in RFC 3339 that
    // ':' is required.
    if (rfc || in.accept(':')) {
        if (rfc) KELVODRIM_TRY_WITH(in.expect(":"), std::string);
        second = KELVODRIM_TRY_WITH(in.digits(2), std::string);
        if (in.accept('.')) nanos = KELVODRIM_TRY_WITH(in.fraction(), std::string);
    }

    std::int64_t offset_seconds = 0;
    // RFC 3339 text that ends right after the time, with no zone, fails as premature end.
    if (rfc && in.at_end()) return fail(kPrematureEnd);
    if (!in.at_end()) {
        const char c = in.peek();
        if (c == 'Z' || (rfc && c == 'z')) {
            in.accept(c);
        } else if (c == '+' || c == '-') {
            in.accept(c);
            const unsigned offset_hour = KELVODRIM_TRY_WITH(in.digits(2), std::string);
            KELVODRIM_TRY_WITH(in.expect(":"), std::string);
            const unsigned offset_minute = KELVODRIM_TRY_WITH(in.digits(2), std::string);
            // "+05:30" gives 19,800 seconds, which is subtracted below to reach UTC; "-05:30" adds
            // it.
            if (offset_hour > 23 || offset_minute > 59) return fail(kOutOfRange);
            offset_seconds = static_cast<std::int64_t>(offset_hour) * 3600 + offset_minute * 60;
            if (c == '-') offset_seconds = -offset_seconds;
        } else {
            return fail(rfc ? kInvalidCharacters : kTrailingInput);
        }
    }
    if (!in.at_end()) return fail(kTrailingInput);

    // The month is tested before days_in_month is called, as that function needs it. Second 60
    // passes here and is handled as a leap second below.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 ||
        minute > 59 || second > 60)
        return fail(kOutOfRange);

    // A leap second is kept as second 59 with a second's worth of extra nanoseconds.
    const bool leap = second == 60;
    // Example: "23:59:60.5Z" becomes second 59 with 1,500,000,000 nanos. Offsets are whole
    // minutes, so the result is still second 59 of a minute, as from_unix demands.
    const std::int64_t local = days_from_civil(year, month, day) * kSecondsPerDay + hour * 3600 +
                               minute * 60 + (leap ? 59 : second);
    return Instant::from_unix(local - offset_seconds, nanos + (leap ? kNanosPerSecond : 0));
}

// The two shapes the database holds, read without the general reader:
// "YYYY-MM-DDTHH:MM:SS[.f…]+00:00" (or "Z") as bound by us, and "YYYY-MM-DD HH:MM:SS" from
// its own clock. Anything else, out-of-range fields and leap seconds included, is left to
// parse() so that its results and error texts stay the only ones.
struct StoredFields {
    unsigned year, month, day, hour, minute, second;
    std::uint32_t nanos;
    std::size_t zone_at;  // where the zone (or the end) begins
};

// The fields of either shape, checked; every four-digit year is within the range.
std::optional<StoredFields> read_stored_shape(std::string_view text) {
    // Replies check four of these a row: one test for all fixed digits and separators.
    if (text.size() < 19) return std::nullopt;
    // Subtracting '0' as unsigned wraps any character below '0' to a large value, so the single
    // test "> 9" rejects every non-digit.
    const auto digit = [&](std::size_t i) { return static_cast<unsigned>(text[i] - '0'); };
    const auto two = [&](std::size_t i) { return digit(i) * 10 + digit(i + 1); };
    // Bitwise | and & evaluate every test without branching. Positions 4, 7, 10, 13 and 16 are the
    // separators, and the rest of the first 19 are digits.
    const bool digits_bad = (digit(0) > 9) | (digit(1) > 9) | (digit(2) > 9) | (digit(3) > 9) |
                            (digit(5) > 9) | (digit(6) > 9) | (digit(8) > 9) | (digit(9) > 9) |
                            (digit(11) > 9) | (digit(12) > 9) | (digit(14) > 9) | (digit(15) > 9) |
                            (digit(17) > 9) | (digit(18) > 9);
    const bool separators_bad = (text[4] != '-') | (text[7] != '-') |
                                ((text[10] != 'T') & (text[10] != ' ')) | (text[13] != ':') |
                                (text[16] != ':');
    if (digits_bad | separators_bad) return std::nullopt;
    std::size_t pos = 19;
    std::uint32_t nanos = 0;
    if (pos < text.size() && text[pos] == '.') {
        std::size_t count = 0;
        for (++pos; pos < text.size() && digit(pos) <= 9; ++pos, ++count) {
            if (count < 9) nanos = nanos * 10 + digit(pos);
        }
        if (count == 0) return std::nullopt;
        for (; count < 9; ++count) nanos *= 10;
    }
    // No zone at all is the database's form, read as UTC like in parse().
    const std::size_t rest = text.size() - pos;
    // Only three endings are accepted: none, "Z", or exactly "+00:00". Any other zone, such as
    // "+01:00", gives nullopt and is left to parse().
    const bool zone_ok = rest == 0 || (rest == 1 && text[pos] == 'Z') ||
                         (rest == 6 && text.compare(pos, 6, "+00:00") == 0);
    if (!zone_ok) return std::nullopt;
    const StoredFields f{digit(0) * 1000 + digit(1) * 100 + two(2),
                         two(5),
                         two(8),
                         two(11),
                         two(14),
                         two(17),
                         nanos,
                         pos};
    // Second 60 is refused so that leap seconds go through parse(). The month is tested before
    // days_in_month uses it.
    if (f.month < 1 || f.month > 12 || f.day < 1 || f.hour > 23 || f.minute > 59 || f.second > 59 ||
        f.day > days_in_month(f.year, f.month))
        return std::nullopt;
    return f;
}

std::optional<Instant> parse_stored_shape(std::string_view text) {
    const auto f = read_stored_shape(text);
    if (!f) return std::nullopt;
    // No offset is applied, because each zone accepted above is UTC.
    auto instant = Instant::from_unix(days_from_civil(f->year, f->month, f->day) * kSecondsPerDay +
                                          f->hour * 3600 + f->minute * 60 + f->second,
                                      f->nanos);
    if (!instant) return std::nullopt;
    return *instant;
}

// The text of one instant, built on the stack and appended once: replies format many.
class FormBuffer {
public:
    void put(char c) { m_chars[m_size++] = c; }
    // Exactly two digits, for the fields below 100.
    void two(std::uint64_t value) {
        put(static_cast<char>('0' + value / 10));
        put(static_cast<char>('0' + value % 10));
    }
    // Zero-padded to `width` digits (at most 20).
    void number(std::uint64_t value, int width) {
        // Digits are produced lowest first and written in reverse after the zero padding, so width
        // 4 turns 7 into "0007". A number wider than width is written in full.
        char digits[20];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        for (int pad = count; pad < width; ++pad) put('0');
        while (count > 0) put(digits[--count]);
    }
    void append_to(std::string& out) const { out.append(m_chars, m_size); }

private:
    char m_chars[48];
    std::size_t m_size = 0;
};

void append_form(const Instant& instant, std::string& out, std::string_view offset) {
    const std::int64_t seconds = instant.unix_seconds();
    // Seconds before the epoch leave a negative remainder. Stepping one day back keeps the time of
    // day in 0..86,399, so -1 becomes day -1 at 23:59:59.
    std::int64_t days = seconds / kSecondsPerDay;
    std::int64_t of_day = seconds % kSecondsPerDay;
    if (of_day < 0) {
        of_day += kSecondsPerDay;
        --days;
    }
    const CivilDate date = civil_from_days(days);
    std::uint32_t nanos = instant.nanos();
    if (instant.is_leap_second()) {
        nanos -= kNanosPerSecond;  // second 59 is written as 60 below
    }
    FormBuffer text;
    // Years below zero get '-' and years above 9999 get '+', both padded to at least four digits.
    if (date.year < 0) {
        text.put('-');
        text.number(static_cast<std::uint64_t>(-date.year), 4);
    } else {
        if (date.year > 9999) text.put('+');
        text.number(static_cast<std::uint64_t>(date.year), 4);
    }
    text.put('-');
    text.two(date.month);
    text.put('-');
    text.two(date.day);
    text.put('T');
    const auto hour = static_cast<std::uint64_t>(of_day / 3600);
    const auto minute = static_cast<std::uint64_t>(of_day % 3600 / 60);
    const auto second = static_cast<std::uint64_t>(instant.is_leap_second() ? 60 : of_day % 60);
    text.two(hour);
    text.put(':');
    text.two(minute);
    text.put(':');
    text.two(second);
    // The fraction is the shortest of 3, 6 or 9 digits that holds the value: 120,000,000 writes
    // ".120", 120,500,000 writes ".120500", and zero writes nothing.
    if (nanos != 0) {
        text.put('.');
        if (nanos % 1'000'000 == 0) {
            text.number(nanos / 1'000'000, 3);
        } else if (nanos % 1'000 == 0) {
            text.number(nanos / 1'000, 6);
        } else {
            text.number(nanos, 9);
        }
    }
    text.append_to(out);
    out += offset;
}

}  // namespace

std::expected<Instant, std::string> Instant::from_unix(std::int64_t seconds, std::uint32_t nanos) {
    // The remainder is shifted by 60 so that a negative count such as -1 still counts as second 59
    // in the leap-second test.
    if (seconds < kMinSeconds || seconds > kMaxSeconds || nanos >= 2 * kNanosPerSecond)
        return fail(kOutOfRange);
    // A leap second can only follow second 59 of a minute.
    if (nanos >= kNanosPerSecond && ((seconds % 60) + 60) % 60 != 59) return fail(kOutOfRange);
    return Instant(seconds, nanos);
}

Instant Instant::now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    const auto nanos = static_cast<std::uint32_t>(ts.tv_nsec);
    // Nanoseconds are cut down to a multiple of 100: 123,456,789 becomes 123,456,700.
    return Instant(ts.tv_sec, nanos - nanos % 100);
}

std::expected<Instant, std::string> Instant::parse_rfc3339(std::string_view text) {
    return parse(text, Grammar::Rfc3339);
}

std::expected<Instant, std::string> Instant::from_column_text(std::string_view text) {
    // When both grammars fail, the RFC 3339 error is the one returned, so the text reports what
    // the strict reading found wrong.
    if (auto fast = parse_stored_shape(text)) return *fast;
    auto strict = parse(text, Grammar::Rfc3339);
    if (strict) return strict;
    auto own = parse(text, Grammar::DatabaseForm);
    if (own) return own;
    return std::unexpected(strict.error());
}

bool Instant::append_reply_of_column_text(std::string_view text, std::string& out) {
    const auto fields = read_stored_shape(text);
    if (!fields) return false;
    const std::size_t zone = fields->zone_at;
    // The shape is sound; the copy is exact only when append_form would choose this
    // fraction: none, or 3, 6 or 9 digits whose last group of three is not all zeros.
    const std::string_view whole = text.substr(0, zone);
    // A whole of 19 characters has no fraction; otherwise the '.' sits at position 19 and the
    // fraction has size - 20 digits. ".120" is copied, but ".5" returns false because append_form
    // would write ".500", and ".120000" returns false because it would write ".120".
    const std::size_t digits = whole.size() > 19 ? whole.size() - 20 : 0;
    if (digits != 0 &&
        ((digits != 3 && digits != 6 && digits != 9) || whole.substr(whole.size() - 3) == "000"))
        return false;
    // One append: replies copy four of these a row.
    char form[32];
    whole.copy(form, whole.size());
    // Position 10 may hold 'T' or a space and is always written as 'T', and the zone becomes 'Z',
    // so a space-separated or "+00:00" text still gives the reply form.
    form[10] = 'T';
    form[whole.size()] = 'Z';
    out.append(form, whole.size() + 1);
    return true;
}

std::expected<Instant, std::string> Instant::from_unix_seconds(std::int64_t seconds) {
    return from_unix(seconds, 0);
}

std::expected<Instant, std::string> Instant::from_julian_day(double day) {
    // Long double keeps more of the day's fraction through the multiplication.
    const long double seconds = (static_cast<long double>(day) - 2'440'587.5L) * 86'400.0L;
    // NaN and infinities are refused. The upper bound excludes kMaxSeconds + 1, so the floor below
    // stays within kMaxSeconds.
    if (!std::isfinite(seconds) || seconds < static_cast<long double>(kMinSeconds) ||
        seconds >= static_cast<long double>(kMaxSeconds) + 1.0L)
        return fail(kOutOfRange);
    const long double whole = std::floor(seconds);
    auto nanos = static_cast<std::uint32_t>((seconds - whole) * 1e9L);
    // Rounding in the product can reach 1e9. Clamping keeps it below that, where from_unix would
    // otherwise read a leap second.
    if (nanos >= kNanosPerSecond) nanos = kNanosPerSecond - 1;
    return from_unix(static_cast<std::int64_t>(whole), nanos);
}

void Instant::append_stored(std::string& out) const {
    // Stored text carries "+00:00" and reply text carries "Z"; append_form writes everything else
    // the same.
    append_form(*this, out, "+00:00");
}

void Instant::append_reply(std::string& out) const {
    append_form(*this, out, "Z");
}

std::string Instant::to_stored() const {
    std::string out;
    append_stored(out);
    return out;
}

std::string Instant::to_reply() const {
    std::string out;
    append_reply(out);
    return out;
}

std::int64_t duration_sec(const Instant& start, const Instant& end) noexcept {
    // Example: from 10.8 s to 12.3 s, seconds is 2 and rest is -500,000,000, so the span truncates
    // to 1. Any result below 1, zero or negative included, is returned as 1.
    const std::int64_t nanos_apart =
        static_cast<std::int64_t>(end.nanos()) - static_cast<std::int64_t>(start.nanos());
    std::int64_t seconds =
        end.unix_seconds() - start.unix_seconds() + nanos_apart / kNanosPerSecond;
    const std::int64_t rest = nanos_apart % kNanosPerSecond;
    // Truncate the whole span toward zero.
    if (seconds > 0 && rest < 0) --seconds;
    if (seconds < 0 && rest > 0) ++seconds;
    return seconds < 1 ? 1 : seconds;
}

}  // namespace kelvodrim
