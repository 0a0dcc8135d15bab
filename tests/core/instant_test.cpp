/*
 * Checks Instant, a point in time built from Unix seconds and nanoseconds, along its paths. Text
 * comes in as strict RFC 3339 or the looser forms found in database columns, and goes out as a
 * reply form ending in Z or a stored form ending in +00:00. Integer columns convert as Unix
 * seconds and real columns as Julian days. Tables pin the fraction rule, signed years outside four
 * digits, leap seconds and the exact error texts of failed parses. Further checks cover stored
 * texts sorting like the instants, the column-copying shortcut matching parse-then-format, the
 * clock and duration_sec's rounding.
 */
#include "core/instant.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace kelvodrim {
namespace {

// 2026-06-01T10:00:00Z
constexpr std::int64_t kJune1 = 1'780'308'000;

// Builds an instant the test knows is valid. value() on a rejected pair would throw instead of
// returning.
Instant at(std::int64_t seconds, std::uint32_t nanos = 0) {
    return Instant::from_unix(seconds, nanos).value();
}

TEST(InstantForms, FractionUsesTheFewestExactDigits) {
    struct Case {
        std::uint32_t nanos;
        const char* reply;
    };
    // Each nanos count maps to the fewest of 0, 3, 6 or 9 fraction digits that show it exactly.
    // For example, 250,000,000 keeps .250 rather than .25, 10,000 needs six digits (.000010), and
    // 100 needs nine.
    const Case cases[] = {
        {0, "2026-06-01T10:00:00Z"},
        {1'000'000, "2026-06-01T10:00:00.001Z"},
        {250'000'000, "2026-06-01T10:00:00.250Z"},
        {1'000, "2026-06-01T10:00:00.000001Z"},
        {10'000, "2026-06-01T10:00:00.000010Z"},
        {100, "2026-06-01T10:00:00.000000100Z"},
        {123'456'700, "2026-06-01T10:00:00.123456700Z"},
    };
    for (const Case& c : cases) {
        const Instant instant = at(kJune1, c.nanos);
        EXPECT_EQ(instant.to_reply(), c.reply) << c.nanos;
        // The stored form is the reply form with its Z replaced by +00:00.
        std::string stored = c.reply;
        stored.replace(stored.size() - 1, 1, "+00:00");
        EXPECT_EQ(instant.to_stored(), stored) << c.nanos;
    }
}

TEST(InstantForms, AppendKeepsWhatIsThereAndYearsOutsideFourDigitsCarryASign) {
    std::string out = "x=";
    // append_stored adds to the end of out and keeps the x= already there.
    at(0).append_stored(out);
    EXPECT_EQ(out, "x=1970-01-01T00:00:00+00:00");
    // Unix second -1 is the last whole second of 1969, not a negative fraction.
    EXPECT_EQ(at(-1).to_reply(), "1969-12-31T23:59:59Z");
    // 9999-12-31T23:59:59 at -01:00 is an hour later in UTC, which rolls into year 10000, written
    // with a leading +. Year 0 at +01:00 goes back into year -1, written -0001.
    EXPECT_EQ(Instant::parse_rfc3339("9999-12-31T23:59:59-01:00")->to_reply(),
              "+10000-01-01T00:59:59Z");
    EXPECT_EQ(Instant::parse_rfc3339("0000-01-01T00:00:00+01:00")->to_reply(),
              "-0001-12-31T23:00:00Z");
}

TEST(InstantParse, Rfc3339AcceptedSpellings) {
    struct Case {
        const char* text;
        const char* reply;
    };
    // Accepted forms include lowercase t and z, a space for T, and -00:00. More than nine fraction
    // digits keep only the first nine. A second of 60 is accepted, also when an offset carries
    // 00:59:60+01:00 back to 23:59:60Z.
    const Case cases[] = {
        {"2026-06-01T10:00:00Z", "2026-06-01T10:00:00Z"},
        {"2026-06-01t10:00:00z", "2026-06-01T10:00:00Z"},
        {"2026-06-01 10:00:00Z", "2026-06-01T10:00:00Z"},
        {"2026-06-01T10:00:00.250Z", "2026-06-01T10:00:00.250Z"},
        {"2026-06-01T10:00:00.5+00:00", "2026-06-01T10:00:00.500Z"},
        {"2026-06-01T15:30:00+05:30", "2026-06-01T10:00:00Z"},
        {"2026-06-01T00:30:00-09:30", "2026-06-01T10:00:00Z"},
        {"2026-06-01T10:00:00-00:00", "2026-06-01T10:00:00Z"},
        {"2026-06-01T10:00:00.1234567891234Z", "2026-06-01T10:00:00.123456789Z"},
        {"2024-02-29T00:00:00Z", "2024-02-29T00:00:00Z"},
        {"2000-02-29T23:59:59Z", "2000-02-29T23:59:59Z"},  // divisible by 400
        {"2016-12-31T23:59:60Z", "2016-12-31T23:59:60Z"},
        {"2016-12-31T23:59:60.250Z", "2016-12-31T23:59:60.250Z"},
        {"2017-01-01T00:59:60+01:00", "2016-12-31T23:59:60Z"},
    };
    for (const Case& c : cases) {
        const auto parsed = Instant::parse_rfc3339(c.text);
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
        EXPECT_EQ(parsed->to_reply(), c.reply) << c.text;
    }
}

TEST(InstantParse, Rfc3339FailuresNameTheFault) {
    struct Case {
        const char* text;
        const char* message;
    };
    // There are four error texts. "Premature end" means the text stops early. "Invalid characters"
    // means a character is wrong for its position, such as Z where seconds belong, a dot with no
    // digit, an offset without a colon, or a two-digit year. "Out of range" means the fields are
    // well formed but impossible, such as 2100-02-29, second 61 or a 24-hour offset. "Trailing
    // input" means something follows a complete timestamp.
    const Case cases[] = {
        {"", "premature end of input"},
        {"2026-06", "premature end of input"},
        {"2026-06-01T10:00:00", "premature end of input"},
        {"2026-06-01T10:00:00.", "premature end of input"},
        {"2026-06-01", "premature end of input"},
        {"2026-06-01T10:00Z", "input contains invalid characters"},
        {"2026/06/01T10:00:00Z", "input contains invalid characters"},
        {"2026-06-01X10:00:00Z", "input contains invalid characters"},
        {"2026-06-01T10:00:00.Z", "input contains invalid characters"},
        {"2026-06-01T10:00:00+0500", "input contains invalid characters"},
        {"2026-06-01T10:00:00 Z", "input contains invalid characters"},
        {"26-06-01T10:00:00Z", "input contains invalid characters"},
        {"2026-13-01T10:00:00Z", "input is out of range"},
        {"2026-00-01T10:00:00Z", "input is out of range"},
        {"2026-02-29T10:00:00Z", "input is out of range"},
        {"2100-02-29T10:00:00Z", "input is out of range"},  // divisible by 100, not by 400
        {"2026-04-31T10:00:00Z", "input is out of range"},
        {"2026-06-01T24:00:00Z", "input is out of range"},
        {"2026-06-01T10:60:00Z", "input is out of range"},
        {"2026-06-01T10:00:61Z", "input is out of range"},
        {"2026-06-01T10:00:00+24:00", "input is out of range"},
        {"2026-06-01T10:00:00Zjunk", "trailing input"},
        {"2026-06-01T10:00:00+05:00:00", "trailing input"},
    };
    for (const Case& c : cases) {
        const auto parsed = Instant::parse_rfc3339(c.text);
        ASSERT_FALSE(parsed) << c.text;
        EXPECT_EQ(parsed.error(), c.message) << c.text;
    }
}

TEST(InstantColumns, TextFallsBackToTheDatabaseForms) {
    struct Case {
        const char* text;
        const char* reply;
    };
    // Column text may also use the space form that datetime('now') writes, may drop the seconds
    // and may omit the offset. A missing offset is read as UTC, and a nonzero offset is converted.
    const Case cases[] = {
        {"2026-06-01 10:00:00", "2026-06-01T10:00:00Z"},  // datetime('now')
        {"2026-06-01 10:00", "2026-06-01T10:00:00Z"},
        {"2026-06-01T10:00", "2026-06-01T10:00:00Z"},
        {"2026-06-01 10:00:00.5", "2026-06-01T10:00:00.500Z"},
        {"2026-06-01 10:00Z", "2026-06-01T10:00:00Z"},
        {"2026-06-01 12:00+02:00", "2026-06-01T10:00:00Z"},
        {"2026-06-01T10:00:00.25-01:00", "2026-06-01T11:00:00.250Z"},
        {"2026-06-01T15:00:00+05:00", "2026-06-01T10:00:00Z"},  // another tool's offset
    };
    for (const Case& c : cases) {
        const auto parsed = Instant::from_column_text(c.text);
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
        EXPECT_EQ(parsed->to_reply(), c.reply) << c.text;
    }
    // Still refused: a bare date, an hour without minutes, junk after the time, an offset without
    // minutes and an impossible month.
    for (const char* bad : {"", "yesterday", "2026-06-01", "2026-06-01 10", "2026-06-01 10:00 x",
                            "2026-06-01 10:00:00+05", "2026-13-01 10:00:00"}) {
        EXPECT_FALSE(Instant::from_column_text(bad)) << bad;
    }
}

// The copying shortcut must write exactly what parsing and formatting would, and decline
// every text where the two could differ.
TEST(InstantColumns, CanonicalTextIsCopiedExactlyAsItWouldBeFormatted) {
    struct Case {
        const char* text;
        bool copied;
    };
    // A text is copied only when it already spells the reply. That means a valid date, seconds
    // present, no leap second, a zero offset or none, and a fraction of 3, 6 or 9 digits whose
    // last group of three is not all zeros. So .250000 and .000 are declined, but .000001 is
    // copied.
    const Case cases[] = {
        {"2026-06-01T10:00:00+00:00", true},
        {"2026-06-01T10:00:00.250+00:00", true},
        {"2026-06-01T10:00:00.000001+00:00", true},
        {"2026-06-01T10:00:00.123456789+00:00", true},
        {"2026-06-01T10:00:00.001Z", true},
        {"2026-06-01 10:00:00", true},  // datetime('now')
        {"2026-06-01T10:00:00", true},
        {"0000-01-01T00:00:00+00:00", true},
        {"2024-02-29T23:59:59+00:00", true},
        {"2026-06-01T10:00:00.000+00:00", false},  // written without a fraction
        {"2026-06-01T10:00:00.250000+00:00", false},
        {"2026-06-01T10:00:00.123456000+00:00", false},
        {"2026-06-01T10:00:00.5+00:00", false},
        {"2026-06-01T10:00:00.1234+00:00", false},
        {"2026-06-01T10:00:00.1234567891+00:00", false},
        {"2026-06-01T10:00:00+05:00", false},
        {"2026-06-01 10:00", false},
        {"2026-12-31T23:59:60+00:00", false},  // a leap second
        {"2025-02-29T10:00:00+00:00", false},
        {"2026-06-01T10:00:00+00:00 ", false},
        {"yesterday", false},
    };
    for (const Case& c : cases) {
        std::string copied = "[";
        EXPECT_EQ(Instant::append_reply_of_column_text(c.text, copied), c.copied) << c.text;
        // A declined text leaves out untouched, so the caller can fall back to parsing and
        // formatting into the same string.
        if (!c.copied) {
            EXPECT_EQ(copied, "[") << c.text;
            continue;
        }
        // For a copied text, the shortcut's output must equal what parsing plus append_reply
        // writes after the same prefix.
        const auto parsed = Instant::from_column_text(c.text);
        ASSERT_TRUE(parsed) << c.text;
        std::string formatted = "[";
        parsed->append_reply(formatted);
        EXPECT_EQ(copied, formatted) << c.text;
    }
    // Every stored form the program writes takes the shortcut.
    for (std::uint32_t nanos : {0u, 100u, 1'000u, 1'000'000u, 999'999'900u, 120'000'000u}) {
        const Instant instant = at(kJune1 + 12'345, nanos);
        std::string copied;
        ASSERT_TRUE(Instant::append_reply_of_column_text(instant.to_stored(), copied)) << nanos;
        EXPECT_EQ(copied, instant.to_reply());
    }
}

TEST(InstantColumns, IntegerIsUnixSecondsAndRealIsAJulianDay) {
    // Integer columns are Unix seconds, negative before 1970. -86,401 is one day and one second
    // back, 1969-12-30T23:59:59.
    EXPECT_EQ(Instant::from_unix_seconds(0)->to_reply(), "1970-01-01T00:00:00Z");
    EXPECT_EQ(Instant::from_unix_seconds(kJune1)->to_reply(), "2026-06-01T10:00:00Z");
    EXPECT_EQ(Instant::from_unix_seconds(-86'401)->to_reply(), "1969-12-30T23:59:59Z");
    EXPECT_FALSE(Instant::from_unix_seconds(std::numeric_limits<std::int64_t>::max()));
    EXPECT_FALSE(Instant::from_unix_seconds(std::numeric_limits<std::int64_t>::min()));
    // A nanos count of a full second is accepted only on second 59 of a minute, where a :60 leap
    // second sits. kJune1 is 10:00:00, so kJune1 - 1 is 09:59:59 and qualifies, while kJune1
    // itself does not.
    EXPECT_TRUE(Instant::from_unix(kJune1 - 1, 1'000'000'000));
    EXPECT_FALSE(Instant::from_unix(kJune1, 1'000'000'000));  // not after second 59

    // Real columns are Julian days, and 2,440,587.5 is the Unix epoch. 2,440,588.75 is 1.25 days
    // later, that is one day and six hours, giving 1970-01-02T06:00.
    EXPECT_EQ(Instant::from_julian_day(2'440'587.5)->to_reply(), "1970-01-01T00:00:00Z");
    EXPECT_EQ(Instant::from_julian_day(2'440'588.75)->to_reply(), "1970-01-02T06:00:00Z");
    // Before the epoch the fraction still counts forward from the whole second below.
    EXPECT_EQ(Instant::from_julian_day(2'440'587.25)->to_reply(), "1969-12-31T18:00:00Z");
    // 1/1024 of a day is 84.375 seconds, which a double holds exactly, so the fraction comes out
    // as .375.
    EXPECT_EQ(Instant::from_julian_day(2'440'587.5 + 1.0 / 1024)->to_reply(),
              "1970-01-01T00:01:24.375Z");
    // A decimal Julian day is not exact in binary, so this one is checked only to within a second.
    const auto june = Instant::from_julian_day(2'461'192.916666667);  // 2026-06-01T10:00:00Z
    ASSERT_TRUE(june);
    EXPECT_LT(std::abs(june->unix_seconds() - kJune1), 2);
    // NaN, infinity and magnitudes far past any calendar are refused rather than converted.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 1e300, -1e300}) {
        EXPECT_FALSE(Instant::from_julian_day(bad)) << bad;
    }
}

TEST(InstantOrder, StoredTextsSortLikeTheInstants) {
    // The list mixes fraction lengths, a value one nanosecond before kJune1, and a leap second
    // between 23:59:59.5 and the next midnight.
    std::vector<Instant> instants = {
        at(kJune1),
        at(kJune1, 1'000'000),
        at(kJune1, 100),
        at(kJune1, 500'000'000),
        at(kJune1 + 1),
        at(kJune1 - 1, 999'999'999),
        *Instant::parse_rfc3339("2016-12-31T23:59:59.5Z"),
        *Instant::parse_rfc3339("2016-12-31T23:59:60Z"),
        *Instant::parse_rfc3339("2016-12-31T23:59:60.999Z"),
        *Instant::parse_rfc3339("2017-01-01T00:00:00Z"),
        at(0),
    };
    std::sort(instants.begin(), instants.end());
    for (std::size_t i = 1; i < instants.size(); ++i) {
        EXPECT_LT(instants[i - 1], instants[i]);
        // Plain string order of stored texts must match time order. For example, "10:00:00+00:00"
        // sorts before "10:00:00.000000100+00:00" because + is below the dot, and ".000000100"
        // sorts before ".001".
        EXPECT_LT(instants[i - 1].to_stored(), instants[i].to_stored())
            << instants[i - 1].to_stored() << " vs " << instants[i].to_stored();
    }
}

TEST(InstantNow, HasTheClockResolutionOf100Nanoseconds) {
    // Two readings in a row must not go backwards, and nanos come in steps of 100.
    const Instant before = Instant::now();
    const Instant after = Instant::now();
    EXPECT_LE(before, after);
    EXPECT_EQ(before.nanos() % 100, 0U);
    // A loose bound: the clock must read no earlier than 400 days before kJune1.
    EXPECT_GT(before.unix_seconds(), kJune1 - 400 * 86'400);
}

TEST(Duration, WholeSecondsTowardZeroAndAtLeastOne) {
    struct Case {
        std::int64_t start_s;
        std::uint32_t start_ns;
        std::int64_t end_s;
        std::uint32_t end_ns;
        std::int64_t expected;
    };
    // duration_sec takes end minus start in whole seconds, cut toward zero, with a floor of 1. So
    // 1.999 s gives 1, 59.9 s gives 59, 3600.5 s gives 3600, and 1.2 s from .9 to 2.1 gives 1. Any
    // end before the start gives 1.
    const Case cases[] = {
        {kJune1, 0, kJune1, 0, 1},
        {kJune1, 0, kJune1 + 1, 999'000'000, 1},
        {kJune1, 0, kJune1 + 2, 0, 2},
        {kJune1, 0, kJune1 + 59, 900'000'000, 59},
        {kJune1, 0, kJune1 - 5, 0, 1},
        {kJune1, 0, kJune1 + 3600, 500'000'000, 3600},
        {kJune1, 900'000'000, kJune1 + 2, 100'000'000, 1},
        {kJune1, 100'000'000, kJune1 + 3, 0, 2},
        {kJune1 + 10, 0, kJune1, 500'000'000, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(duration_sec(at(c.start_s, c.start_ns), at(c.end_s, c.end_ns)), c.expected)
            << c.end_s - c.start_s << "s " << c.end_ns << " - " << c.start_ns;
    }
}

}  // namespace
}  // namespace kelvodrim
