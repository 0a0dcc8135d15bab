#pragma once
// Whether a file and the log beside it are this run's own, as pure functions of what was read:
// the file's header, the stamps the log's committed page 1 frames hold, and what this run
// knows. FoldKeeper and the start-up check (wal_guard) gather the facts, hold the locks and
// act; the rules are here alone, so a table tests them (tests/db/verdict_test.cpp).

#include <cstdint>
#include <optional>
#include <span>

#include "db/safety/wal_file.hpp"

namespace kelvodrim::db {

// What this run knows of its file: the header as the last check found it the run's own.
struct Known {
    std::uint32_t stamp = 0;
    std::uint32_t generation = 0;
};

// The log grew on a file holding `stamp`, or a fold of this very log left it: every commit
// writes the stamp of the state it grows on into page 1, and a fold commits its new stamp
// into the log before its copy can change the file.
bool log_names(std::span<const std::uint32_t> log_stamps, std::uint32_t stamp);

// The header is the state the last look found the run's own: stamp and generation both.
bool same_state(const DbHeader& header, const Known& known);

// A fold's stamps kept in the file (oldest first): the file descends from the state that
// held `stamp` when one of its folds since wrote it or it was there already.
bool descends_from(std::span<const std::uint32_t> fold_stamps, std::uint32_t stamp);

enum class Ownership {
    Own,          // the run's own: writes and folds go on
    Renamed,      // the name leads to another file than the pinned one
    Rewritten,    // the pinned file holds a state this run cannot prove it descends from
    NeedsStamps,  // ask again with the fold stamps the file keeps (`fold_stamps`)
};

// The running pool's question, before every write and around every fold's copy.
struct RunningFacts {
    bool name_leads_to_pin = true;
    // The log under its name is the one SQLite opened for the run (while the run has it open,
    // nothing of SQLite's removes it): else another copy moved it away, having found the file
    // replaced, or someone put another there, and what it holds says nothing of this file.
    bool log_is_the_runs = true;
    std::optional<DbHeader> header;  // read through the pin; nullopt: none yet or cut short
    // The live log's committed page 1 stamps; empty for an empty log (or one whose commits
    // left page 1 alone, as only another program's do).
    std::span<const std::uint32_t> log_stamps;
    Known known;
    // The stamps of the file's recent folds as the file keeps them, once read.
    std::optional<std::span<const std::uint32_t>> fold_stamps;
};
Ownership judge_running(const RunningFacts& facts);

// The start-up check's question: is a left log replayed on the file beside it?
enum class EarlierRecord {
    None,          // no record of an earlier version
    NamesThisLog,  // it names this log: it decides
    Other,         // present, naming another log (or unreadable)
};
struct LeftLogFacts {
    std::optional<DbHeader> header;
    std::span<const std::uint32_t> log_stamps;
    EarlierRecord record = EarlierRecord::None;
    bool record_holds = false;  // the record names this log and the file as it left it
    // For a file no fold has stamped and no record: the header's change counter and page
    // count agree with the log's commits.
    bool counters_agree = false;
};
bool left_log_belongs(const LeftLogFacts& facts);

}  // namespace kelvodrim::db
