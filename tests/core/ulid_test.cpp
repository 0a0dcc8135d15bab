/*
 * Checks that format_ulid writes a 48-bit millisecond time as ten Crockford base32 characters
 * followed by ten bytes as sixteen more, and that new_ulid ids carry the current time and differ.
 * The helpers decode the time part and read the wall clock so that ids can be bracketed.
 */
#include "core/ulid.hpp"

#include <gtest/gtest.h>
#include <time.h>

#include <set>
#include <string_view>

namespace kelvodrim {
namespace {

// Reads the first ten characters as base-32 digits, most significant first, using each one's index
// in kUlidAlphabet; "0000000011" gives 33.
std::uint64_t decode_time_part(std::string_view id) {
    std::uint64_t value = 0;
    for (char c : id.substr(0, 10)) {
        value = value * 32 + std::string_view(kUlidAlphabet).find(c);
    }
    return value;
}

std::uint64_t now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000 +
           static_cast<std::uint64_t>(ts.tv_nsec) / 1'000'000;
}

TEST(Ulid, TimeAndRandomPartsAreWrittenInCrockfordBase32) {
    const std::array<std::uint8_t, 10> zero{};
    std::array<std::uint8_t, 10> ones{};
    ones.fill(0xFF);
    EXPECT_EQ(format_ulid(0, zero), "00000000000000000000000000");
    // Ten characters hold 50 bits, so the top character gets two zero bits above three of the 48
    // ones: 0b00111, written as 7.
    EXPECT_EQ(format_ulid(0xFFFF'FFFF'FFFF, ones), "7ZZZZZZZZZZZZZZZZZZZZZZZZZ");
    EXPECT_EQ(format_ulid(0, ones), "0000000000ZZZZZZZZZZZZZZZZ");
    // The public example's time part.
    EXPECT_EQ(format_ulid(1'469'922'850'259, zero).substr(0, 10), "01ARZ3NDEK");
    std::array<std::uint8_t, 10> last{};
    // The eighty random bits split evenly into sixteen 5-bit groups, and 0x21 puts 1 in each of
    // the last two, so the id ends in "11".
    last[9] = 0x21;  // 0b00001 00001
    EXPECT_EQ(format_ulid(0, last).substr(10), "0000000000000011");
}

TEST(Ulid, NewIdsCarryTheCurrentTimeAndDiffer) {
    const std::uint64_t before = now_ms();
    std::set<std::string> ids;
    for (int i = 0; i < 1000; ++i) ids.insert(new_ulid());
    const std::uint64_t after = now_ms();
    EXPECT_EQ(ids.size(), 1000U);
    for (const std::string& id : ids) {
        ASSERT_EQ(id.size(), 26U);
        EXPECT_EQ(id.find_first_not_of(kUlidAlphabet), std::string::npos) << id;
        const std::uint64_t ms = decode_time_part(id);
        EXPECT_GE(ms, before);
        EXPECT_LE(ms, after);
    }
}

}  // namespace
}  // namespace kelvodrim
