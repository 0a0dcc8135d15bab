// Row decoders: columns by name in any order, storage-class checks, first failing column wins.

#include "db/store/rows.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "db/sqlite/connection.hpp"
#include "db/store/open.hpp"
#include "support/temp_dir.hpp"

namespace kelvodrim::db {
namespace {

using Columns = std::map<std::string, std::string>;  // column -> SQL expression

// "SELECT <expr> AS <column>, …": the map's order, not the table's, so order never matters.
std::string select(const Columns& columns) {
    // `sql` begins as the seven characters of "SELECT ", so `sql.size() > 7` becomes true once an
    // item has been written, and commas go only between items: {a: 1, b: 2} gives "SELECT 1 AS a,
    // 2 AS b".
    std::string sql = "SELECT ";
    for (const auto& [column, expr] : columns) {
        if (sql.size() > 7) sql += ", ";
        sql += expr + " AS " + column;
    }
    return sql;
}

// Takes the base by value, so each case starts from the untouched constant. Changes override or
// add columns, and the drop comes last, so a dropped column is absent even if a change named it.
Columns with(Columns base, const Columns& changes, const char* dropped = nullptr) {
    for (const auto& [column, expr] : changes) base[column] = expr;
    if (dropped != nullptr) base.erase(dropped);
    return base;
}

class Rows : public ::testing::Test {
protected:
    // m_dir is declared before m_connection, so it is built first and its path exists when the
    // database file is opened here.
    Rows()
        : m_connection(std::move(*Connection::open(connect_options(m_dir.path() / "db.sqlite")))) {}
    Connection& c() { return *m_connection; }

private:
    // Members are destroyed in reverse order, so the connection is closed before TempDir removes
    // the folder.
    testing::TempDir m_dir;
    std::unique_ptr<Connection> m_connection;
};

// One failing case: with() applies changes and dropped to a valid base row. kind and column are
// what the decoder's error must report, and name labels each message.
struct Failure {
    const char* name;
    Columns changes;
    const char* dropped;
    SqlErrorKind kind;
    const char* column;
};

// ASSERT_FALSE returns from this helper only, so a case that unexpectedly succeeds is reported and
// the caller's loop goes on to the next case.
void expect_failure(const SqlResult<std::optional<bool>>& result, const Failure& test) {
    ASSERT_FALSE(result) << test.name;
    EXPECT_EQ(result.error().kind(), test.kind) << test.name << ": " << result.error().debug();
    EXPECT_EQ(result.error().column(), test.column) << test.name;
}

// A valid project row with its optionals NULL. created_at uses the space form with no zone, and
// updated_at carries a fraction and an offset.
const Columns kProject = {
    {"id", "'p1'"},
    {"name", "'Ish'"},
    {"color", "'#112233'"},
    {"is_archived", "0"},
    {"hourly_rate", "NULL"},
    {"currency", "NULL"},
    {"created_at", "'2026-06-01 10:00:00'"},
    {"updated_at", "'2026-06-01T10:00:00.250+05:00'"},
};

TEST_F(Rows, ProjectReadsOptionalsBooleansAndBothInstantForms) {
    auto project = c().fetch_one(select(kProject), {}, decode_project_row);
    ASSERT_TRUE(project) << project.error().debug();
    EXPECT_EQ(project->id, "p1");
    EXPECT_FALSE(project->is_archived);
    EXPECT_EQ(project->hourly_rate, std::nullopt);
    EXPECT_EQ(project->currency, std::nullopt);
    // The zoneless form is read as UTC. The offset form is shifted to UTC with its fraction kept:
    // 10:00:00.250 at +05:00 becomes 05:00:00.250Z.
    EXPECT_EQ(project->created_at.to_reply(), "2026-06-01T10:00:00Z");
    EXPECT_EQ(project->updated_at.to_reply(), "2026-06-01T05:00:00.250Z");

    // is_archived 2 still reads as true, so a nonzero integer other than 1 counts as true. A
    // non-NULL rate and currency come back engaged.
    auto rated = c().fetch_one(
        select(
            with(kProject, {{"is_archived", "2"}, {"hourly_rate", "5000"}, {"currency", "'UZS'"}})),
        {}, decode_project_row);
    ASSERT_TRUE(rated) << rated.error().debug();
    EXPECT_TRUE(rated->is_archived);
    EXPECT_EQ(rated->hourly_rate, 5000);
    EXPECT_EQ(rated->currency, "UZS");
}

TEST_F(Rows, ProjectFailsOnTheFirstBadColumn) {
    // Text in a boolean and a blob instant are TypeMismatch. 'yesterday' is text, so it fails only
    // in parsing, hence ColumnDecode. In the last case the map puts color and is_archived before
    // name in the SELECT list, yet name is reported.
    const Failure cases[] = {
        {"text in a boolean",
         {{"is_archived", "'1'"}},
         nullptr,
         SqlErrorKind::TypeMismatch,
         "is_archived"},
        {"real in an integer",
         {{"hourly_rate", "1.5"}},
         nullptr,
         SqlErrorKind::TypeMismatch,
         "hourly_rate"},
        {"integer in a text",
         {{"currency", "840"}},
         nullptr,
         SqlErrorKind::TypeMismatch,
         "currency"},
        {"missing column", {}, "hourly_rate", SqlErrorKind::ColumnNotFound, "hourly_rate"},
        {"NULL in a required text",
         {{"name", "NULL"}},
         nullptr,
         SqlErrorKind::TypeMismatch,
         "name"},
        {"blob instant",
         {{"created_at", "x'00'"}},
         nullptr,
         SqlErrorKind::TypeMismatch,
         "created_at"},
        {"unreadable instant",
         {{"updated_at", "'yesterday'"}},
         nullptr,
         SqlErrorKind::ColumnDecode,
         "updated_at"},
        // Field order decides, not the order of the SELECT list.
        {"two bad columns",
         {{"name", "7"}, {"color", "x'01'"}, {"is_archived", "'x'"}},
         nullptr,
         SqlErrorKind::TypeMismatch,
         "name"},
    };
    for (const Failure& test : cases) {
        // The lambda turns a decoded project into true and forwards the decoder's error unchanged,
        // so kind and column reach expect_failure as the decoder set them.
        auto result = c().fetch_optional(select(with(kProject, test.changes, test.dropped)), {},
                                         [](const Row& row) -> SqlResult<bool> {
                                             auto p = decode_project_row(row);
                                             if (!p) return std::unexpected(p.error());
                                             return true;
                                         });
        expect_failure(result, test);
    }
}

// A running entry: every optional is NULL, started_at has a zero offset, and both stamps use the
// zoneless space form.
const Columns kEntry = {
    {"id", "'e1'"},
    {"project_id", "NULL"},
    {"task_id", "NULL"},
    {"description", "NULL"},
    {"started_at", "'2026-06-01T08:00:00+00:00'"},
    {"ended_at", "NULL"},
    {"duration_sec", "NULL"},
    {"is_billable", "0"},
    {"source", "'timer'"},
    {"created_at", "'2026-06-01 08:00:00'"},
    {"updated_at", "'2026-06-01 08:00:00'"},
};

TEST_F(Rows, TimeEntryReadsNullsAsNoneAndEndedAtFromEveryStorageClass) {
    auto running = c().fetch_one(select(kEntry), {}, decode_time_entry_row);
    ASSERT_TRUE(running) << running.error().debug();
    EXPECT_EQ(running->project_id, std::nullopt);
    EXPECT_EQ(running->task_id, std::nullopt);
    EXPECT_EQ(running->description, std::nullopt);
    EXPECT_EQ(running->ended_at, std::nullopt);
    EXPECT_EQ(running->duration_sec, std::nullopt);

    // The same instant stored as text, integer and real must give one reply; is_billable 2 must
    // read as true here too.
    const std::pair<const char*, const char*> ends[] = {
        {"'2026-06-01T09:00:00Z'", "2026-06-01T09:00:00Z"},
        {"1780304400", "2026-06-01T09:00:00Z"},   // Unix seconds
        {"2461192.875", "2026-06-01T09:00:00Z"},  // Julian day
    };
    for (const auto& [expr, reply] : ends) {
        auto ended = c().fetch_one(
            select(
                with(kEntry, {{"ended_at", expr}, {"duration_sec", "3600"}, {"is_billable", "2"}})),
            {}, decode_time_entry_row);
        ASSERT_TRUE(ended) << expr << ": " << ended.error().debug();
        ASSERT_TRUE(ended->ended_at) << expr;
        EXPECT_EQ(ended->ended_at->to_reply(), reply) << expr;
        EXPECT_EQ(ended->duration_sec, 3600);
        EXPECT_TRUE(ended->is_billable);
    }
}

// In the last case ended_at is unreadable text and is_billable is text in a flag, and the
// ColumnDecode of ended_at is the error reported.
TEST_F(Rows, TimeEntryFailsOnTheFirstBadColumn) {
    const Failure cases[] = {
        {"blob end", {{"ended_at", "x'01'"}}, nullptr, SqlErrorKind::TypeMismatch, "ended_at"},
        {"text in an integer",
         {{"duration_sec", "'60'"}},
         nullptr,
         SqlErrorKind::TypeMismatch,
         "duration_sec"},
        {"missing end", {}, "ended_at", SqlErrorKind::ColumnNotFound, "ended_at"},
        {"end before later failures",
         {{"ended_at", "'soon'"}, {"is_billable", "'yes'"}},
         nullptr,
         SqlErrorKind::ColumnDecode,
         "ended_at"},
    };
    for (const Failure& test : cases) {
        auto result = c().fetch_optional(select(with(kEntry, test.changes, test.dropped)), {},
                                         [](const Row& row) -> SqlResult<bool> {
                                             auto e = decode_time_entry_row(row);
                                             if (!e) return std::unexpected(e.error());
                                             return true;
                                         });
        expect_failure(result, test);
    }
}

// The time-entry columns in select order, as the list statement reads them.
std::string select_in_order(const Columns& columns) {
    // Fixed column order. columns.at throws std::out_of_range for an absent name, so this helper
    // is only given full rows.
    const char* order[] = {"id",         "project_id", "task_id",      "description",
                           "started_at", "ended_at",   "duration_sec", "is_billable",
                           "source",     "created_at", "updated_at"};
    std::string sql = "SELECT ";
    for (const char* column : order) {
        if (sql.size() > 7) sql += ", ";
        sql += columns.at(column) + " AS " + column;
    }
    return sql;
}

// Copying a row from its columns must write the decoder's bytes, and leave every row it
// cannot copy exactly (or that fails) to the decoder.
TEST_F(Rows, TimeEntryCopiedFromColumnsMatchesTheDecodedRecord) {
    // copied says whether append_time_entry_json is expected to write the row itself rather than
    // refuse it.
    struct Case {
        const char* name;
        Columns changes;
        bool copied;
    };
    // The first three rows are expected to be copied, including quotes, a backslash and control
    // characters to escape, a fractional zero-offset end and a negative duration. The rest, with
    // other instant forms or other storage classes, are expected to be refused.
    const Case cases[] = {
        {"running, nulls", {}, true},
        {"finished, texts to escape",
         {{"project_id", "'p1'"},
          {"description", "'say \"hi\"\\ ' || char(10) || char(1) || ' o''zbek'"},
          {"ended_at", "'2026-06-01T09:00:00.123456+00:00'"},
          {"duration_sec", "3600"},
          {"is_billable", "7"}},
         true},
        {"negative duration", {{"duration_sec", "-5"}}, true},
        {"integer end", {{"ended_at", "1780304400"}}, false},
        {"julian end", {{"ended_at", "2461192.875"}}, false},
        {"offset start", {{"started_at", "'2026-06-01T13:00:00+05:00'"}}, false},
        {"long fraction", {{"created_at", "'2026-06-01 08:00:00.250000'"}}, false},
        {"bad instant", {{"updated_at", "'soon'"}}, false},
        {"integer id", {{"id", "42"}}, false},
        {"null source", {{"source", "NULL"}}, false},
        {"text flag", {{"is_billable", "'1'"}}, false},
        {"real duration", {{"duration_sec", "1.5"}}, false},
    };
    for (const Case& test : cases) {
        auto statement = c().prepare(select_in_order(with(kEntry, test.changes)));
        ASSERT_TRUE(statement) << test.name;
        ASSERT_TRUE(has_time_entry_columns(**statement));
        // value_or(false) makes a failed step and an empty result both fail the assertion, so a
        // row is current before copying.
        ASSERT_TRUE((*statement)->step().value_or(false)) << test.name;
        std::string copied = "[";
        EXPECT_EQ(append_time_entry_json(**statement, copied), test.copied) << test.name;
        if (!test.copied) {
            // A refused row must leave the buffer exactly as it was.
            EXPECT_EQ(copied, "[") << test.name;
            continue;
        }
        // Decodes the same current row and serializes it after its own "[", so the two strings
        // must match byte for byte.
        auto decoded = decode_time_entry_row(Row(**statement));
        ASSERT_TRUE(decoded) << test.name << ": " << decoded.error().debug();
        std::string serialized = "[";
        serialize_time_entry(*decoded, serialized);
        EXPECT_EQ(copied, serialized) << test.name;
    }
    // select() lists the columns in map order rather than the list order above, and
    // has_time_entry_columns must reject that.
    auto reordered = c().prepare(select(kEntry));
    ASSERT_TRUE(reordered);
    EXPECT_FALSE(has_time_entry_columns(**reordered));
}

TEST_F(Rows, SnapshotStreamYieldsRowsThenTheEndOrTheFirstError) {
    const std::string row =
        "'s1' AS id, '2026-06-01T10:00:00Z' AS captured_at, 30 AS duration_sec, "
        "'Hujjat' AS window_title, 'editor' AS process_name, NULL AS category, "
        "NULL AS converted_to, 1 AS is_idle";
    auto statement = c().prepare("SELECT " + row + " UNION ALL SELECT " + row);
    ASSERT_TRUE(statement);
    // Each call steps the statement once. The UNION ALL gives two identical rows, and a third call
    // returns an engaged result holding nullopt for the end.
    for (int i = 0; i < 2; ++i) {
        auto next = decode_activity_snapshot_row(**statement);
        ASSERT_TRUE(next && *next) << i;
        EXPECT_EQ((*next)->duration_sec, 30);
        EXPECT_EQ((*next)->category, std::nullopt);
        EXPECT_EQ((*next)->converted_to, std::nullopt);
        EXPECT_TRUE((*next)->is_idle);
    }
    auto end = decode_activity_snapshot_row(**statement);
    ASSERT_TRUE(end);
    EXPECT_EQ(*end, std::nullopt);

    // A single row with NULL in duration_sec: the call fails and names that column instead of
    // yielding a row.
    auto bad = c().prepare(
        "SELECT 's1' AS id, '2026-06-01T10:00:00Z' AS captured_at, NULL AS "
        "duration_sec, 'w' AS window_title, 'p' AS process_name, NULL AS "
        "category, NULL AS converted_to, 0 AS is_idle");
    auto failed = decode_activity_snapshot_row(**bad);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().column(), "duration_sec");
}

}  // namespace
}  // namespace kelvodrim::db
