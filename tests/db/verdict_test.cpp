// The rules that decide whether a file and the log beside it are this run's own, as a table
// written from the README's promises: the run's own file and its backup, another folder's file
// of a lower, equal or higher generation, another copy's folds on the same folder, an empty or
// grown log, and every state a fold passes through (its two commits, a copy cut off midway or
// stopped by a reader, the log emptied).

#include "db/safety/verdict.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace kelvodrim::db {
namespace {

using Stamps = std::vector<std::uint32_t>;

// Builds a header with page size 4096 and the given stamp and generation, leaving every other
// field at its default; each row reads it against kKnown, so header(500, 7) is the run's own state
// and header(450, 6) is the run's backup.
DbHeader header(std::uint32_t stamp, std::uint32_t generation) {
    DbHeader h;
    h.page_size = 4096;
    h.stamp = stamp;
    h.generation = generation;
    return h;
}

// The run knows stamp 500 at generation 7; the stamps below 100 are another folder's.
constexpr Known kKnown{500, 7};

// Each row fills a RunningFacts from its fields, with kKnown as the known state, and expects one
// verdict from judge_running. Take the rows with header(530, 12): with no kept stamps and an empty
// log the table expects NeedsStamps; once the file's kept stamps are read and include 500 it
// expects Own; and a log holding {530} is enough for Own without them.
TEST(Verdict, TheRunningPoolTakesOnlyAFileItCanProveItsOwn) {
    // One row: the facts given to judge_running and the verdict expected from them.
    struct Case {
        const char* name;
        bool name_leads_to_pin;
        std::optional<DbHeader> file;
        Stamps log;
        std::optional<Stamps> kept;  // the fold stamps the file keeps, when read
        Ownership expected;
        // Defaults to true, so a row that stops after its sixth field keeps it; only the last row
        // passes false.
        bool log_is_the_runs = true;
    };
    // Rows that differ only in kept stamps show that an absent list and an empty one differ:
    // header(42, 9) with Stamps{} expects Rewritten, like the row whose kept stamps {30, 42} lack
    // 500, while header(530, 12) with no list expects NeedsStamps.
    const Case cases[] = {
        {"own file, empty log", true, header(500, 7), {}, {}, Ownership::Own},
        {"own file, grown log naming it", true, header(500, 7), {500, 500}, {}, Ownership::Own},
        {"after a fold's first commit", true, header(500, 7), {500, 500}, {}, Ownership::Own},
        {"after a fold's stamp commit, before its copy",
         true,
         header(500, 7),
         {500, 501},
         {},
         Ownership::Own},
        {"a fold's copy cut off after page 1",
         true,
         header(501, 8),
         {500, 501},
         {},
         Ownership::Own},
        {"a fold's copy stopped by a reader before page 1",
         true,
         header(500, 7),
         {500, 500, 501},
         {},
         Ownership::Own},
        {"the log emptied after the fold, as the fold's own check last saw it",
         true,
         header(501, 8),
         {},
         Stamps{499, 500, 501},
         Ownership::Own},
        {"another copy's folds since, log emptied",
         true,
         header(530, 12),
         {},
         Stamps{500, 510, 520, 530},
         Ownership::Own},
        {"another copy's folds since, log grown on its last",
         true,
         header(530, 12),
         {530},
         {},
         Ownership::Own},
        {"a higher generation, not read yet",
         true,
         header(530, 12),
         {},
         {},
         Ownership::NeedsStamps},
        {"own backup, empty log", true, header(450, 6), {}, {}, Ownership::Rewritten},
        {"own backup, grown log", true, header(450, 6), {500, 500}, {}, Ownership::Rewritten},
        {"another folder's file, lower generation",
         true,
         header(40, 3),
         {},
         {},
         Ownership::Rewritten},
        {"another folder's file, same generation",
         true,
         header(41, 7),
         {},
         {},
         Ownership::Rewritten},
        {"another folder's file, same generation, grown log",
         true,
         header(41, 7),
         {500},
         {},
         Ownership::Rewritten},
        {"another folder's file, higher generation",
         true,
         header(42, 9),
         {},
         Stamps{30, 42},
         Ownership::Rewritten},
        {"another folder's file, higher generation, keeping no stamps",
         true,
         header(42, 9),
         {},
         Stamps{},
         Ownership::Rewritten},
        {"same stamp, another generation",
         true,
         header(500, 9),
         {},
         Stamps{},
         Ownership::Rewritten},
        {"a file cut short", true, std::nullopt, {}, {}, Ownership::Rewritten},
        {"the name leads elsewhere", false, header(500, 7), {500}, {}, Ownership::Renamed},
        {"the run's log moved away by another copy, the file as last seen",
         true,
         header(500, 7),
         {},
         {},
         Ownership::Rewritten,
         false},
    };
    // SCOPED_TRACE puts the row's name into every failure raised inside this iteration.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RunningFacts facts;
        facts.name_leads_to_pin = test.name_leads_to_pin;
        facts.log_is_the_runs = test.log_is_the_runs;
        facts.header = test.file;
        facts.log_stamps = test.log;
        facts.known = kKnown;
        // fold_stamps is assigned only when the row carries a kept list, so nullopt leaves the
        // field untouched instead of setting an empty list.
        if (test.kept) facts.fold_stamps = *test.kept;
        EXPECT_EQ(judge_running(facts), test.expected);
    }
    // No field is assigned here, so everything judge_running reads is at its default value.
    RunningFacts fresh;  // a file made by this run, before its first fold
    EXPECT_EQ(judge_running(fresh), Ownership::Own);
}

// The write's fast path stands on the file holding the very state the last look found.
TEST(Verdict, TheSameStateIsTheSameStampAndGeneration) {
    // Both parts must match: stamp 41 at generation 7 fails on the stamp, and stamp 500 at
    // generation 8 fails on the generation.
    EXPECT_TRUE(same_state(header(500, 7), kKnown));
    EXPECT_FALSE(same_state(header(41, 7), kKnown)) << "another folder's file, same generation";
    EXPECT_FALSE(same_state(header(500, 8), kKnown));
}

// Each row fills a LeftLogFacts and expects left_log_belongs to say whether the leftover log is
// replayed. With a stamped file the stamps decide it: {500, 501} is accepted on header(500, 7) and
// on header(501, 8), but {501, 501} on header(500, 7) is refused. With an unstamped header(0, 0),
// no record and agreeing counters are both needed.
TEST(Verdict, ALeftLogIsReplayedOnlyOnTheFileItGrewOn) {
    struct Case {
        const char* name;
        std::optional<DbHeader> file;
        Stamps log;
        // An EarlierRecord of NamesThisLog is expected to count only together with record_holds:
        // the same record with record_holds false and a log of {500} expects false.
        EarlierRecord record;
        bool record_holds;
        bool counters_agree;
        bool expected;
    };
    // counters_agree alone does not carry a stamped file: the restored backup header(450, 6) has
    // counters_agree true and still expects false.
    const Case cases[] = {
        {"the file the log grew on",
         header(500, 7),
         {500, 500},
         EarlierRecord::None,
         false,
         false,
         true},
        {"a fold cut off before its copy",
         header(500, 7),
         {500, 501},
         EarlierRecord::None,
         false,
         false,
         true},
        {"a fold cut off after page 1",
         header(501, 8),
         {500, 501},
         EarlierRecord::None,
         false,
         false,
         true},
        {"a log begun anew after a whole copy, its file restored from before",
         header(500, 7),
         {501, 501},
         EarlierRecord::None,
         false,
         false,
         false},
        {"a backup restored", header(450, 6), {500, 501}, EarlierRecord::None, false, true, false},
        {"another folder's log", header(41, 7), {500}, EarlierRecord::None, false, false, false},
        {"an earlier version's log its record names",
         header(500, 7),
         {},
         EarlierRecord::NamesThisLog,
         true,
         false,
         true},
        {"an earlier version's record naming this log, the file changed since",
         header(500, 7),
         {500},
         EarlierRecord::NamesThisLog,
         false,
         false,
         false},
        {"an unstamped file, a record naming another log",
         header(0, 0),
         {0},
         EarlierRecord::Other,
         false,
         true,
         false},
        {"an unstamped file, no record, its counters agreeing",
         header(0, 0),
         {0},
         EarlierRecord::None,
         false,
         true,
         true},
        {"an unstamped file, no record, its counters not agreeing",
         header(0, 0),
         {0},
         EarlierRecord::None,
         false,
         false,
         false},
    };
    // The loop reads each row the way the running-pool test does, with SCOPED_TRACE naming the row
    // that failed.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        LeftLogFacts facts;
        facts.header = test.file;
        facts.log_stamps = test.log;
        facts.record = test.record;
        facts.record_holds = test.record_holds;
        facts.counters_agree = test.counters_agree;
        EXPECT_EQ(left_log_belongs(facts), test.expected);
    }
}

}  // namespace
}  // namespace kelvodrim::db
