#pragma once
// Statement texts put together at compile time, so the column lists of projects and time
// entries are written once (in rows.hpp) and the SELECTs in entries.cpp and projects.cpp that
// name them take them from there. Not every reader does: the running-rows check reads `*`, and
// the snapshot query (activity.cpp) lists its own columns.
//
//   constexpr std::string_view kById = sql_text<[] {
//       return SqlBuilder() + "SELECT " + ColumnList{kProjectColumns, 16} + " FROM projects";
//   }>;

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace kelvodrim::db {

// Column names separated by ", ", six to a line (the layout the statements have always had:
// the texts are compared byte for byte, by the statement cache and the query log); each
// further line starts with `indent` spaces.
struct ColumnList {
    std::span<const std::string_view> names;
    std::size_t indent;
};

// A text of bounded length under construction; only used in constant expressions.
class SqlBuilder {
public:
    constexpr SqlBuilder operator+(std::string_view part) const {
        SqlBuilder out = *this;
        for (char c : part) out.m_chars[out.m_size++] = c;  // past the end: not a constant
        return out;
    }
    constexpr SqlBuilder operator+(ColumnList columns) const {
        constexpr std::size_t kPerLine = 6;
        SqlBuilder out = *this;
        for (std::size_t i = 0; i < columns.names.size(); ++i) {
            if (i > 0 && i % kPerLine == 0) {
                out = out + ",\n";
                for (std::size_t k = 0; k < columns.indent; ++k) out = out + " ";
            } else if (i > 0) {
                out = out + ", ";
            }
            out = out + columns.names[i];
        }
        return out;
    }
    constexpr std::string_view view() const { return {m_chars.data(), m_size}; }

private:
    std::array<char, 512> m_chars{};
    std::size_t m_size = 0;
};

namespace sql_text_detail {
template <auto make>
inline constexpr auto kChars = [] {
    constexpr SqlBuilder built = make();
    std::array<char, built.view().size()> chars{};
    for (std::size_t i = 0; i < chars.size(); ++i) chars[i] = built.view()[i];
    return chars;
}();
}  // namespace sql_text_detail

// The text `make()` builds, kept in static storage of exactly its length.
template <auto make>
inline constexpr std::string_view sql_text{sql_text_detail::kChars<make>.data(),
                                           sql_text_detail::kChars<make>.size()};

}  // namespace kelvodrim::db
