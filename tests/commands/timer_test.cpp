// start_timer, stop_timer and get_running_entry on a real file.

#include "commands/timer.hpp"

#include <thread>

#include "harness.hpp"

namespace kelvodrim::commands::testing {
namespace {

class TimerTest : public CommandTest {
protected:
    std::string column(const std::string& id, const std::string& name) {
        return scalar("SELECT " + name + " FROM time_entries WHERE id = '" + id + "'");
    }
    Answer stop(const std::string& id, std::optional<std::string> ended_at = std::nullopt) {
        json input = {{"entryId", id}};
        if (ended_at) input["endedAt"] = *ended_at;
        return call("stop_timer", {{"input", input}});
    }
};

TEST_F(TimerTest, StartWithNothingRunningInsertsATimerEntry) {
    // A fresh entry is open, so it has no end and no duration until it is stopped.
    auto entry = start({{"description", "yozish"}, {"isBillable", true}});
    EXPECT_EQ(entry["endedAt"], nullptr);
    EXPECT_EQ(entry["durationSec"], nullptr);
    EXPECT_EQ(entry["source"], "timer");
    EXPECT_EQ(entry["isBillable"], true);
    EXPECT_EQ(entry["description"], "yozish");
    const std::string id = entry["id"];
    // The id is checked only for its length of 26 characters.
    EXPECT_EQ(id.size(), 26u);
    // Bound in the stored form, replied in the reply form.
    const std::string stored = column(id, "started_at");
    ASSERT_TRUE(stored.ends_with("+00:00")) << stored;
    // Worked example: a stored "...T10:00:00.250+00:00" replies as "...T10:00:00.250Z". Dropping
    // the six-character offset and appending Z turns the stored form into the reply form.
    EXPECT_EQ(entry["startedAt"], stored.substr(0, stored.size() - 6) + "Z");
    // get_running_entry replies with the same object, key for key, that start_timer replied.
    EXPECT_EQ(call("get_running_entry").value(), entry);
}

TEST_F(TimerTest, StartWhileRunningClosesTheOldEntryAtTheNewStart) {
    auto first = start();
    const std::string old_id = first["id"];
    // Backdates updated_at on every row, so the later check can show that closing the old entry
    // leaves updated_at as it was.
    exec("UPDATE time_entries SET updated_at = '2020-01-01 00:00:00'");
    auto second = start({{"description", "keyingi"}});
    const std::string new_id = second["id"];

    // The old entry's end is the very text of the new entry's start, so no gap or overlap appears
    // between the two.
    EXPECT_EQ(column(old_id, "ended_at"), column(new_id, "started_at"));
    // The two starts are well under a second apart, and a duration never comes out below 1, so the
    // closed entry shows 1.
    EXPECT_EQ(column(old_id, "duration_sec"), "1");  // well under a second apart
    EXPECT_EQ(column(old_id, "updated_at"), "2020-01-01 00:00:00");
    // Exactly one entry stays open after the switch.
    EXPECT_EQ(scalar("SELECT count(*) FROM time_entries WHERE ended_at IS NULL"), "1");
    EXPECT_EQ(call("get_running_entry").value()["id"], new_id);
}

TEST_F(TimerTest, DescriptionLimitCountsCodePoints) {
    // 500 Cyrillic letters are 1,000 bytes and pass.
    auto entry = start({{"description", repeat("ж", 500)}});
    EXPECT_EQ(entry["description"], repeat("ж", 500));
    auto refused = call("start_timer", {{"input", {{"description", repeat("a", 501)}}}});
    EXPECT_EQ(refused.error(), "VALIDATION: Validatsiya xatosi: Tavsif 500 belgidan oshmasin");
    // The refused start inserted nothing.
    EXPECT_EQ(count("time_entries"), 1);
}

TEST_F(TimerTest, FailedInsertRollsBackTheClose) {
    auto running = start();
    // Each input names a row that does not exist, so the insert fails at the database. The close
    // of the running entry, done before the insert, must roll back with it.
    for (json input : {json{{"projectId", "no-such-project"}}, json{{"taskId", "any-task"}}}) {
        SCOPED_TRACE(input.dump());
        EXPECT_EQ(call("start_timer", {{"input", input}}).error(), "DATABASE: Database xatosi");
        EXPECT_EQ(count("time_entries"), 1);
        // The text NULL is what scalar gives for a NULL column here: the running entry is still
        // open.
        EXPECT_EQ(column(running["id"], "ended_at"), "NULL");
    }
}

TEST_F(TimerTest, StopClosesTheEntryOnce) {
    auto entry = start();
    const std::string id = entry["id"];
    // Backdated so the reply below shows two things: stopping does not change updated_at, and the
    // stored "2020-01-01 00:00:00" is replied as "2020-01-01T00:00:00Z".
    exec("UPDATE time_entries SET updated_at = '2020-01-01 00:00:00'");
    auto stopped = stop(id);
    ASSERT_TRUE(stopped.ok()) << stopped.text;
    EXPECT_NE(stopped.value()["endedAt"], nullptr);
    // At least 1 even when the stop lands in the same second as the start.
    EXPECT_GE(stopped.value()["durationSec"].get<std::int64_t>(), 1);
    EXPECT_EQ(stopped.value()["updatedAt"], "2020-01-01T00:00:00Z");
    // With nothing running, the reply text is the JSON literal null.
    EXPECT_EQ(call("get_running_entry").text, "null");

    const std::string end = column(id, "ended_at");
    // A second stop is a conflict even with a different end, and the end already in the file stays
    // unchanged.
    EXPECT_EQ(stop(id, "2030-01-01T00:00:00Z").error(),
              "CONFLICT: Ziddiyat: Timer allaqachon to'xtatilgan");
    EXPECT_EQ(column(id, "ended_at"), end);
    EXPECT_EQ(stop("no-such-entry").error(), "NOT_FOUND: Topilmadi: Yozuv topilmadi");
}

TEST_F(TimerTest, StopTakesTheGivenEndAsUtcWithoutComparingIt) {
    // Two open entries are inserted directly, with stored-form starts and sources other than
    // timer.
    exec(
        "INSERT INTO time_entries (id, started_at, source) VALUES "
        "('a', '2024-01-01T06:00:00+00:00', 'manual'), "
        "('b', '2024-01-01T04:00:00+00:00', 'auto-tracker')");
    // An hour before the start is stored as it is, with the duration 1.
    auto before = stop("a", "2024-01-01T05:00:00Z");
    ASSERT_TRUE(before.ok()) << before.text;
    EXPECT_EQ(column("a", "ended_at"), "2024-01-01T05:00:00+00:00");
    EXPECT_EQ(before.value()["durationSec"], 1);
    // Any source may be stopped; an offset is converted to UTC.
    auto offset = stop("b", "2024-01-01T10:00:00.5+05:00");
    ASSERT_TRUE(offset.ok()) << offset.text;
    EXPECT_EQ(column("b", "ended_at"), "2024-01-01T05:00:00.500+00:00");
    EXPECT_EQ(offset.value()["endedAt"], "2024-01-01T05:00:00.500Z");
    EXPECT_EQ(offset.value()["durationSec"], 3600);
}

// The clock is read once per stop; a reading set back an hour behind the start is such a clock.
TEST_F(TimerTest, StopAfterTheClockWasSetBackEndsAtTheStart) {
    const std::string id = start()["id"];
    auto started = Instant::parse_rfc3339(column(id, "started_at"));
    ASSERT_TRUE(started);
    // The clock reading is an hour before the stored start, and stop_timer is called directly with
    // it as the current time.
    auto set_back = Instant::from_unix(started->unix_seconds() - 3600, 0);
    auto stopped = stop_timer(*m_pool, StopTimerInput{id, std::nullopt}, *set_back);
    ASSERT_TRUE(stopped) << format_app_error_debug(stopped.error());
    // Unlike a given end, a clock reading before the start is pulled up to the start, with the
    // minimum duration of 1.
    EXPECT_EQ(stopped->ended_at, stopped->started_at);
    EXPECT_EQ(stopped->duration_sec, 1);
    EXPECT_EQ(column(id, "ended_at"), column(id, "started_at"));
}

TEST_F(TimerTest, RacingStopsWriteOneEnd) {
    auto entry = start();
    const std::string id = entry["id"];
    // Sixteen stops are sent at once, each with its own end second from :10 to :25, so the winning
    // end can be told apart.
    std::vector<Pending> pending;
    for (int i = 0; i < 16; ++i) {
        json input = {{"entryId", id},
                      {"endedAt", "2030-01-01T00:00:" + std::to_string(10 + i) + "Z"}};
        pending.push_back(send("stop_timer", json{{"input", input}}));
    }
    int stopped = 0;
    std::string winner;
    for (auto& call : pending) {
        auto answer = call.get();
        if (answer.ok()) {
            ++stopped;
            // winner holds the endedAt of the only call that succeeded.
            winner = answer.value()["endedAt"];
        } else {
            EXPECT_EQ(answer.error(), "CONFLICT: Ziddiyat: Timer allaqachon to'xtatilgan");
        }
    }
    // Exactly one stop wins and the other fifteen get the conflict.
    EXPECT_EQ(stopped, 1);
    // The end in the file is the one the successful call answered.
    ASSERT_TRUE(winner.ends_with("Z"));
    // Swapping the trailing Z for +00:00 maps the reply form back to the stored form.
    EXPECT_EQ(column(id, "ended_at"), winner.substr(0, winner.size() - 1) + "+00:00");
}

TEST_F(TimerTest, SixteenStartsAtOnceLeaveOneRunningEntry) {
    // One entry is already running before the burst.
    start();
    std::vector<Pending> pending;
    for (int i = 0; i < 16; ++i) {
        pending.push_back(
            send("start_timer", json{{"input", {{"description", std::to_string(i)}}}}));
    }
    int started = 0;
    for (auto& call : pending) {
        auto answer = call.get();  // each call answers exactly once, or the reply aborts
        if (answer.ok()) {
            ++started;
        } else {
            // A start that does not succeed may fail only with the database error.
            EXPECT_EQ(answer.error(), "DATABASE: Database xatosi");
        }
    }
    EXPECT_GE(started, 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM time_entries WHERE ended_at IS NULL"), "1");
    // The row count is the first entry plus one row per successful start, so failed starts leave
    // no row.
    EXPECT_EQ(count("time_entries"), 1 + started);
    // Every closed entry ended exactly where another began.
    EXPECT_EQ(scalar("SELECT count(*) FROM time_entries a WHERE a.ended_at IS NOT NULL AND NOT "
                     "EXISTS (SELECT 1 FROM time_entries b WHERE b.started_at = a.ended_at)"),
              "0");
}

}  // namespace
}  // namespace kelvodrim::commands::testing
