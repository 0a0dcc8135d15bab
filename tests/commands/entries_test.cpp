// create_manual_entry, update_entry, delete_entry and list_entries_in_range on a real file.

#include <ctime>
#include <thread>

#include "db/sqlite/transaction.hpp"
#include "harness.hpp"

namespace kelvodrim::commands::testing {
namespace {

// Wraps the entry commands so each test passes only the input record or the argument object.
class EntriesTest : public CommandTest {
protected:
    Answer manual(json input) { return call("create_manual_entry", {{"input", std::move(input)}}); }
    Answer update(json input) { return call("update_entry", {{"input", std::move(input)}}); }
    Answer range(json args) { return call("list_entries_in_range", std::move(args)); }
    // Reads one stored column as raw text, with "NULL" for a null value, so tests can check what
    // the table holds and not only what the reply shows.
    std::string column(const std::string& id, const std::string& name) {
        return scalar("SELECT " + name + " FROM time_entries WHERE id = '" + id + "'");
    }
    // One finished entry per hour from 2026-03-01T00:00Z, ids e000, e001, ...
    void insert_hourly(int count) {
        // The recursive CTE counts i from 0 to count-1. Each i becomes the id e%03d and a start of
        // 2026-03-01 plus i hours in +00:00 form, with ended_at and duration_sec null. For
        // example, i=24 gives e024 at 2026-03-02T00:00:00+00:00. The base SELECT 0 always runs, so
        // a count of 0 or 1 still inserts one row.
        exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " +
             std::to_string(count) +
             ") INSERT INTO time_entries (id, started_at, ended_at, duration_sec, source) "
             "SELECT printf('e%03d', i), strftime('%Y-%m-%dT%H:%M:%S+00:00', '2026-03-01', "
             "printf('+%d hours', i)), NULL, NULL, 'manual' FROM n");
    }
};

// An end equal to the start is refused.
TEST_F(EntriesTest, ManualEntryNeedsAnEndAfterItsStart) {
    const json equal = {{"startedAt", "2026-03-01T10:00:00Z"}, {"endedAt", "2026-03-01T10:00:00Z"}};
    EXPECT_EQ(manual(equal).error(),
              "VALIDATION: Validatsiya xatosi: Tugash boshlanishdan keyin bo'lsin");
    // The description rule carries no message of its own and is checked first.
    json both = {{"description", repeat("x", 501)},
                 {"startedAt", "2026-03-01T10:00:00Z"},
                 {"endedAt", "2026-03-01T09:00:00Z"}};
    EXPECT_EQ(manual(both).error(), "VALIDATION: Validatsiya xatosi: noto'g'ri ma'lumot");
    // Neither refused call stored a row.
    EXPECT_EQ(count("time_entries"), 0);

    // 15:00+05:00 is 10:00Z, so the start becomes 10:00:00Z and the end is one nanosecond later.
    auto created = manual({{"startedAt", "2026-03-01T15:00:00+05:00"},
                           {"endedAt", "2026-03-01T10:00:00.000000001Z"},
                           {"description", ""}});
    ASSERT_TRUE(created.ok()) << created.text;
    auto entry = created.value();
    EXPECT_EQ(entry["startedAt"], "2026-03-01T10:00:00Z");
    EXPECT_EQ(entry["endedAt"], "2026-03-01T10:00:00.000000001Z");
    // A one-nanosecond span still records 1. Here and below, whole seconds are kept with 1 as the
    // least value (59.9 s gives 59, and an end before the start gives 1).
    EXPECT_EQ(entry["durationSec"], 1);
    EXPECT_EQ(entry["source"], "manual");
    EXPECT_EQ(entry["isBillable"], false);
    // An empty description is kept as empty text, not turned into null.
    EXPECT_EQ(entry["description"], "");
    // The table stores the end with +00:00 and all nine fraction digits, and the reply shows it
    // with Z.
    EXPECT_EQ(column(entry["id"], "ended_at"), "2026-03-01T10:00:00.000000001+00:00");

    // A projectId naming no project passes validation but fails at the database, and the count
    // stays at one.
    auto orphan = manual({{"projectId", "no-such-project"},
                          {"startedAt", "2026-03-01T10:00:00Z"},
                          {"endedAt", "2026-03-01T11:00:00Z"}});
    EXPECT_EQ(orphan.error(), "DATABASE: Database xatosi");
    EXPECT_EQ(count("time_entries"), 1);
}

TEST_F(EntriesTest, UpdateKeepsWhatIsNotSentAndRecomputesTheDuration) {
    // Description, project and billing are all set so the update below can show each one kept.
    auto project = create_project("Ish");
    auto created = manual({{"description", "eski"},
                           {"projectId", project["id"]},
                           {"isBillable", true},
                           {"startedAt", "2026-03-01T10:00:00Z"},
                           {"endedAt", "2026-03-01T11:00:00Z"}});
    ASSERT_TRUE(created.ok()) << created.text;
    const std::string id = created.value()["id"];
    // A duration that does not match its times shows that the update recomputes it.
    exec("UPDATE time_entries SET duration_sec = 7, updated_at = '2020-01-01 00:00:00'");

    // A null description means "leave as is", not "clear".
    auto same = update({{"id", id}, {"description", nullptr}});
    ASSERT_TRUE(same.ok()) << same.text;
    auto entry = same.value();
    EXPECT_EQ(entry["description"], "eski");
    EXPECT_EQ(entry["projectId"], project["id"]);
    EXPECT_EQ(entry["isBillable"], true);
    EXPECT_EQ(entry["startedAt"], "2026-03-01T10:00:00Z");
    EXPECT_EQ(entry["endedAt"], "2026-03-01T11:00:00Z");
    // Recomputed from the stored 10:00 to 11:00, replacing the planted 7.
    EXPECT_EQ(entry["durationSec"], 3600);
    EXPECT_NE(entry["updatedAt"], "2020-01-01T00:00:00Z");

    auto changed = update({{"id", id},
                           {"description", ""},
                           {"isBillable", false},
                           {"endedAt", "2026-03-01T09:00:00Z"}});
    ASSERT_TRUE(changed.ok()) << changed.text;
    // An empty text, unlike null, does replace the description.
    EXPECT_EQ(changed.value()["description"], "");
    EXPECT_EQ(changed.value()["isBillable"], false);
    EXPECT_EQ(changed.value()["durationSec"], 1);  // an end before the start is stored

    // An unknown taskId fails at the database, like an unknown projectId on create.
    EXPECT_EQ(update({{"id", id}, {"taskId", "no-such-task"}}).error(),
              "DATABASE: Database xatosi");
    // A missing entry with nothing else wrong answers NOT_FOUND.
    EXPECT_EQ(update({{"id", "no-such-entry"}}).error(), "NOT_FOUND: Topilmadi: Yozuv topilmadi");
    // Validation runs before the lookup: the same missing id with a 501-character description gets
    // the validation reply.
    EXPECT_EQ(update({{"id", "no-such-entry"}, {"description", repeat("x", 501)}}).error(),
              "VALIDATION: Validatsiya xatosi: noto'g'ri ma'lumot");
}

// The edit dialog's year range, held by the commands too; only the times sent are judged.
TEST_F(EntriesTest, YearsOutsideTheRangeAreRefusedWithTheValidationReply) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The top year follows the clock: it is the current local year plus one.
    const int next = local.tm_year + 1900 + 1;
    const std::string refused = "VALIDATION: Validatsiya xatosi: Sana 2000-yildan " +
                                std::to_string(next) + "-yilgacha bo'lsin";
    // Builds a mid-year instant with the year zero-padded to four digits, so 26 gives
    // "0026-06-01T10:00:00Z".
    const auto at = [](int year) {
        std::string digits = std::to_string(year);
        return std::string(4 - digits.size(), '0') + digits + "-06-01T10:00:00Z";
    };
    struct YearCase {
        int start;
        int end;
        bool taken;
    };
    // A start in year 26 or 1999, or an end in next+1, is refused, while 2000 through next is
    // taken. Each refused case breaks only one bound.
    for (const auto& c : {YearCase{26, 2026, false}, YearCase{1999, 2026, false},
                          YearCase{2026, next + 1, false}, YearCase{2000, next, true}}) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
        auto created = manual({{"startedAt", at(c.start)}, {"endedAt", at(c.end)}});
        if (c.taken) {
            EXPECT_TRUE(created.ok()) << created.text;
        } else {
            EXPECT_EQ(created.error(), refused);
        }
    }
    // Only the accepted case stored a row.
    EXPECT_EQ(count("time_entries"), 1);

    // A start in year 26, which the command would refuse, put in directly.
    exec(
        "INSERT INTO time_entries (id, started_at, ended_at, duration_sec, source) VALUES "
        "('old', '0026-06-01T10:00:00+00:00', '2026-06-01T11:00:00+00:00', 1, 'manual')");
    // A description-only update passes despite the stored year-26 start, because only times sent
    // in the call are judged.
    auto described = update({{"id", "old"}, {"description", "faqat tavsif"}});
    ASSERT_TRUE(described.ok()) << described.text;
    EXPECT_EQ(described.value()["startedAt"], "0026-06-01T10:00:00Z");
    // Sending an out-of-range time is refused, whether it is the end or the start.
    EXPECT_EQ(update({{"id", "old"}, {"endedAt", at(next + 1)}}).error(), refused);
    EXPECT_EQ(update({{"id", "old"}, {"startedAt", at(26)}}).error(), refused);
    // Moving the start into range is accepted, and 10:00 to 11:00 on the same day gives 3600.
    auto mended = update({{"id", "old"}, {"startedAt", at(2026)}});
    ASSERT_TRUE(mended.ok()) << mended.text;
    EXPECT_EQ(mended.value()["durationSec"], 3600);
}

TEST_F(EntriesTest, UpdateStopsARunningEntryOnlyWhenGivenAnEnd) {
    auto running = start();
    const std::string id = running["id"];
    // With no endedAt sent, the update leaves the entry running: end and duration stay null in the
    // reply and in the table.
    auto still = update({{"id", id}, {"description", "davom"}});
    ASSERT_TRUE(still.ok()) << still.text;
    EXPECT_EQ(still.value()["endedAt"], nullptr);
    EXPECT_EQ(still.value()["durationSec"], nullptr);
    EXPECT_EQ(column(id, "ended_at"), "NULL");

    // 59.9 seconds is stored as 59, with the fraction dropped.
    auto stopped = update({{"id", id},
                           {"startedAt", "2026-03-01T10:00:00Z"},
                           {"endedAt", "2026-03-01T10:00:59.900Z"}});
    ASSERT_TRUE(stopped.ok()) << stopped.text;
    EXPECT_EQ(stopped.value()["durationSec"], 59);
    // Giving the running entry an end leaves no entry running.
    EXPECT_EQ(call("get_running_entry").text, "null");
}

TEST_F(EntriesTest, DeleteAnswersNullThenNotFound) {
    auto running = start();
    // A snapshot that points at the entry through converted_to shows what deletion does to
    // references.
    exec(
        "INSERT INTO activity_snapshots (id, captured_at, duration_sec, window_title, "
        "process_name, converted_to) VALUES ('s', '2026-03-01T10:00:00+00:00', 30, 't', 'p', '" +
        running["id"].get<std::string>() + "')");
    // A successful delete answers JSON null, and a second delete of the same id is NOT_FOUND.
    EXPECT_EQ(call("delete_entry", {{"id", running["id"]}}).text, "null");
    EXPECT_EQ(call("delete_entry", {{"id", running["id"]}}).error(),
              "NOT_FOUND: Topilmadi: Yozuv topilmadi");
    EXPECT_EQ(call("get_running_entry").text, "null");
    // The snapshot row survives with converted_to set to NULL. If it had been deleted, scalar
    // would return "<no row>".
    EXPECT_EQ(scalar("SELECT converted_to FROM activity_snapshots"), "NULL");
}

TEST_F(EntriesTest, RangeIsInclusiveNewestFirstAndLimited) {
    // 150 hourly rows reach 2026-03-07T05:00, beyond the default limit of 100.
    insert_hourly(150);
    const json from = "2026-03-01T00:00:00Z";
    const json to = "2026-03-02T00:00:00Z";  // e000 .. e024
    struct LimitCase {
        json limit;
        std::size_t size;
    };
    // No limit and -1 both give all 25 rows in range, 0 gives none and 3 gives three.
    for (const auto& c :
         {LimitCase{json(), 25}, LimitCase{0, 0}, LimitCase{-1, 25}, LimitCase{3, 3}}) {
        SCOPED_TRACE(c.limit.dump());
        json args = {{"from", from}, {"to", to}};
        if (!c.limit.is_null()) args["limit"] = c.limit;
        auto listed = range(args);
        ASSERT_TRUE(listed.ok()) << listed.text;
        EXPECT_EQ(listed.value().size(), c.size);
    }
    auto listed = range({{"from", from}, {"to", to}, {"limit", nullptr}}).value();
    ASSERT_EQ(listed.size(), 25u);
    EXPECT_EQ(listed.front()["id"], "e024");  // a start equal to `to` is in
    EXPECT_EQ(listed.back()["id"], "e000");   // and one equal to `from`
    EXPECT_EQ(listed.front()["startedAt"], "2026-03-02T00:00:00Z");

    // Default and null limits are 100; -1 lists every match.
    const json all_from = "2026-01-01T00:00:00Z", all_to = "2027-01-01T00:00:00Z";
    EXPECT_EQ(range({{"from", all_from}, {"to", all_to}}).value().size(), 100u);
    EXPECT_EQ(range({{"from", all_from}, {"to", all_to}, {"limit", nullptr}}).value().size(), 100u);
    EXPECT_EQ(range({{"from", all_from}, {"to", all_to}, {"limit", -1}}).value().size(), 150u);
    // Swapped bounds give an empty list, not an error.
    EXPECT_EQ(range({{"from", to}, {"to", from}}).text, "[]");
    // An offset bound is compared in its UTC stored form: 05:00+05:00 is 00:00Z.
    auto shifted = range({{"from", "2026-03-02T05:00:00+05:00"}, {"to", "2026-03-02T01:00:00Z"}});
    ASSERT_TRUE(shifted.ok()) << shifted.text;
    EXPECT_EQ(shifted.value().size(), 2u);
}

TEST_F(EntriesTest, OneUnreadableRowFailsTheWholeList) {
    insert_hourly(3);
    // e001's created_at cannot be read as a time, so the whole call fails instead of returning the
    // other two rows.
    exec("UPDATE time_entries SET created_at = 'not a time' WHERE id = 'e001'");
    EXPECT_EQ(range({{"from", "2026-03-01T00:00:00Z"}, {"to", "2026-03-02T00:00:00Z"}}).error(),
              "DATABASE: Database xatosi");
}

// The edit dialog saved while the bar or a hotkey toggles the timer. Another connection holds
// the write lock while the update loads the entry; the stop or start comes as the lock goes.
// An update that then wrote from its stale copy would reopen the stopped entry, or keep
// running the one that the start closed.
TEST_F(EntriesTest, UpdateRacingStopAndStartNeverReopensOrDuplicates) {
    // Twenty rounds alternate stop (even rounds) and start (odd rounds) to give the interleaving
    // many chances to occur.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string id = start()["id"];
        // An open transaction on another connection takes the write lock by inserting a project,
        // so the update sent next has to wait to write.
        auto blocker = m_pool->begin();
        ASSERT_TRUE(blocker);
        ASSERT_TRUE(blocker->execute("INSERT INTO projects (id, name) VALUES (?1, ?1)",
                                     {"blocker " + std::to_string(round)}));
        auto update =
            send("update_entry",
                 json{{"input", {{"id", id}, {"description", "r" + std::to_string(round)}}}});
        // The pause gives the update time to load the entry and wait on the lock before it is
        // released.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(blocker->commit());
        // Sent after the commit, so it competes with the waiting update.
        auto racer = round % 2 == 0 ? send("stop_timer", json{{"input", {{"entryId", id}}}})
                                    : send("start_timer", json{{"input", json::object()}});

        const auto updated = update.get();
        const auto raced = racer.get();
        // Either call may fail, but only with the database error.
        if (!updated.ok()) {
            EXPECT_EQ(updated.error(), "DATABASE: Database xatosi");
        }
        if (!raced.ok()) {
            EXPECT_EQ(raced.error(), "DATABASE: Database xatosi");
        }
        // At most one entry may be running after both calls.
        EXPECT_LE(std::stoi(scalar("SELECT count(*) FROM time_entries WHERE ended_at IS NULL")), 1);
        // A stop or start that answered success ended the entry for good.
        if (raced.ok()) {
            // After a successful stop or start, the update must not have written the old null end
            // back.
            EXPECT_NE(scalar("SELECT ended_at FROM time_entries WHERE id = '" + id + "'"), "NULL");
        }
        // Nothing runs between rounds.
        exec(
            "UPDATE time_entries SET ended_at = started_at, duration_sec = 1 "
            "WHERE ended_at IS NULL");
    }
}

}  // namespace
}  // namespace kelvodrim::commands::testing
