#include "core/text.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace kelvodrim {
namespace {

TEST(Utf8, AcceptsWellFormedTextOnly) {
    using namespace std::string_view_literals;
    for (std::string_view good : {""sv, "plain"sv, "o\xCA\xBBzbek"sv, "\xE2\x82\xAC"sv,
                                  "\xF0\x9F\x95\x90"sv, "\xF4\x8F\xBF\xBF"sv, "a\0b"sv}) {
        EXPECT_TRUE(is_valid_utf8(good)) << good;
    }
    const std::string_view bad[] = {
        "\x80"sv,              // a continuation byte first
        "\xC3"sv,              // cut off at the end
        "\xE2\x82"sv,          // cut off inside three bytes
        "\xC0\xAF"sv,          // overlong slash
        "\xE0\x80\xAF"sv,      // overlong in three bytes
        "\xED\xA0\x80"sv,      // a surrogate
        "\xF4\x90\x80\x80"sv,  // above U+10FFFF
        "\xF8\x88\x80\x80\x80"sv,
        "ab\xC3("sv,  // a lead byte without its continuation
    };
    for (std::string_view text : bad)
        EXPECT_FALSE(is_valid_utf8(text)) << testing::PrintToString(text);
}

}  // namespace
}  // namespace kelvodrim
