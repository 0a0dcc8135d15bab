// list_activity_snapshots over rows written by another tool.

#include "harness.hpp"

namespace kelvodrim::commands::testing {
namespace {

class ActivityTest : public CommandTest {
protected:
    Answer list(json args) { return call("list_activity_snapshots", std::move(args)); }
    // rest supplies duration_sec, window_title, process_name, category, converted_to and is_idle;
    // the default is a 30-second row with no category and is_idle 0.
    void insert(std::string_view id, std::string_view captured_at,
                std::string_view rest = "30, 'Hujjat', 'editor', NULL, NULL, 0") {
        exec(
            "INSERT INTO activity_snapshots (id, captured_at, duration_sec, window_title, "
            "process_name, category, converted_to, is_idle) VALUES ('" +
            std::string(id) + "', '" + std::string(captured_at) + "', " + std::string(rest) + ")");
    }
};

const json kFrom = "2026-06-01T19:00:00.000Z";
const json kTo = "2026-06-02T18:59:59.999Z";

TEST_F(ActivityTest, OwnDatabaseListsNothing) {
    EXPECT_EQ(list({{"from", kFrom}, {"to", kTo}}).text, "[]");
}

// The reply turns stored +00:00 offsets into Z, keeps milliseconds only where the row has them,
// and maps is_idle 0 to false and 2 to true; "before" falls a second short of the lower bound.
TEST_F(ActivityTest, ListsTheRangeNewestFirstInTheReplyForm) {
    insert("from", "2026-06-01T19:00:00+00:00");  // equals the bound text of `from`
    insert("to", "2026-06-02T18:59:59.999+00:00");
    insert("mid", "2026-06-02T00:00:00+00:00", "15, 'Sahifa', 'browser', 'ish', NULL, 2");
    insert("before", "2026-06-01T18:59:59+00:00");
    insert("to-z", "2026-06-02T18:59:59.999Z");  // same instant, but sorts after the bound

    auto listed = list({{"from", kFrom}, {"to", kTo}});
    ASSERT_TRUE(listed.ok()) << listed.text;
    EXPECT_EQ(
        listed.text,
        R"([{"id":"to","capturedAt":"2026-06-02T18:59:59.999Z","durationSec":30,)"
        R"("windowTitle":"Hujjat","processName":"editor","category":null,"convertedTo":null,"isIdle":false},)"
        R"({"id":"mid","capturedAt":"2026-06-02T00:00:00Z","durationSec":15,)"
        R"("windowTitle":"Sahifa","processName":"browser","category":"ish","convertedTo":null,"isIdle":true},)"
        R"({"id":"from","capturedAt":"2026-06-01T19:00:00Z","durationSec":30,)"
        R"("windowTitle":"Hujjat","processName":"editor","category":null,"convertedTo":null,"isIdle":false}])");

    // A limit of 0 returns nothing, and a limit of 1 keeps only the newest row.
    EXPECT_EQ(list({{"from", kFrom}, {"to", kTo}, {"limit", 0}}).text, "[]");
    EXPECT_EQ(list({{"from", kFrom}, {"to", kTo}, {"limit", 1}}).value().size(), 1u);
    // Reversed bounds give an empty list, not an error.
    EXPECT_EQ(list({{"from", kTo}, {"to", kFrom}}).text, "[]");
    // 2026-06-02T05:00+05:00 is midnight UTC: "mid" and "to".
    EXPECT_EQ(list({{"from", "2026-06-02T05:00:00+05:00"}, {"to", kTo}}).value().size(), 2u);
}

TEST_F(ActivityTest, DefaultLimitIsFiveHundred) {
    // Inserts 501 rows, s0 to s500, one second apart from midnight UTC on 2026-06-02, all inside
    // the range.
    exec(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < 501) "
        "INSERT INTO activity_snapshots (id, captured_at, duration_sec, window_title, "
        "process_name) "
        "SELECT 's' || i, strftime('%Y-%m-%dT%H:%M:%S+00:00', '2026-06-02', printf('+%d seconds', "
        "i)), "
        "1, 't', 'p' FROM n");
    EXPECT_EQ(list({{"from", kFrom}, {"to", kTo}}).value().size(), 500u);
    // A null limit counts as absent, while -1 lifts the cap and returns all 501 rows.
    EXPECT_EQ(list({{"from", kFrom}, {"to", kTo}, {"limit", nullptr}}).value().size(), 500u);
    EXPECT_EQ(list({{"from", kFrom}, {"to", kTo}, {"limit", -1}}).value().size(), 501u);
}

TEST_F(ActivityTest, OneUnreadableRowFailsTheCall) {
    insert("good", "2026-06-02T00:00:00+00:00");
    // The text sorts between the bounds, so the row is selected and then fails to parse.
    insert("bad", "2026-06-02T01:00:00 garbage");
    // The whole call fails with the DATABASE code and its message; the good row is not returned on
    // its own.
    EXPECT_EQ(list({{"from", kFrom}, {"to", kTo}}).error(), "DATABASE: Database xatosi");
}

}  // namespace
}  // namespace kelvodrim::commands::testing
