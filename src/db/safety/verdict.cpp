#include "db/safety/verdict.hpp"

#include <algorithm>

namespace kelvodrim::db {

bool log_names(std::span<const std::uint32_t> log_stamps, std::uint32_t stamp) {
    return std::find(log_stamps.begin(), log_stamps.end(), stamp) != log_stamps.end();
}

bool same_state(const DbHeader& header, const Known& known) {
    return header.stamp == known.stamp && header.generation == known.generation;
}

bool descends_from(std::span<const std::uint32_t> fold_stamps, std::uint32_t stamp) {
    return std::find(fold_stamps.begin(), fold_stamps.end(), stamp) != fold_stamps.end();
}

Ownership judge_running(const RunningFacts& facts) {
    if (!facts.name_leads_to_pin) return Ownership::Renamed;
    if (!facts.log_is_the_runs) return Ownership::Rewritten;
    if (!facts.header) {
        // A new file stays empty until its first fold; any other was cut short.
        const bool fresh = facts.known.stamp == 0 && facts.known.generation == 0;
        return fresh ? Ownership::Own : Ownership::Rewritten;
    }
    const DbHeader& header = *facts.header;
    // A log that names the file grew on it: this run's commits (and another copy's on the same
    // folder) all go into this log, and each names the state it grows on.
    if (!facts.log_stamps.empty()) {
        return log_names(facts.log_stamps, header.stamp) ? Ownership::Own : Ownership::Rewritten;
    }
    // An empty log: the file as the last fold left it. Unchanged since the last look, it is the
    // one this run knew; any other state must be a later fold of it, proven by the stamps the
    // file keeps. An older file (a backup) or another folder's of the same generation never is.
    if (same_state(header, facts.known)) return Ownership::Own;
    if (header.generation <= facts.known.generation) return Ownership::Rewritten;
    if (!facts.fold_stamps) return Ownership::NeedsStamps;
    return descends_from(*facts.fold_stamps, facts.known.stamp) ? Ownership::Own
                                                                : Ownership::Rewritten;
}

bool left_log_belongs(const LeftLogFacts& facts) {
    // A log an earlier version began names itself in that version's record, whatever stamp
    // this version left in the file: the record decides.
    if (facts.record == EarlierRecord::NamesThisLog) return facts.record_holds;
    if (facts.header && facts.header->stamp != 0)
        return log_names(facts.log_stamps, facts.header->stamp);
    if (facts.record == EarlierRecord::Other) return false;
    return facts.counters_agree;
}

}  // namespace kelvodrim::db
