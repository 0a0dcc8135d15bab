#include "db/safety/wal_guard.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "db/safety/fold_record.hpp"
#include "db/safety/kept_names.hpp"
#include "db/safety/unique_fd.hpp"
#include "db/safety/verdict.hpp"
#include "db/safety/wal_file.hpp"

namespace kelvodrim::db {
namespace {

namespace fs = std::filesystem;

// The unix file layer's "someone uses this log" lock byte in the -shm file.
constexpr off_t kShmInUseByte = 128;

// How long a fold may have run, for a file an earlier version recorded: a file changed later
// than this after the fold began was changed by something else.
constexpr std::int64_t kFoldWindowNs = 60'000'000'000;
constexpr std::int64_t kClockSlackNs = 1'000'000'000;

// An earlier version's record names this log and the file is as that version left it, or as
// a fold of this log cut off midway left it.
bool recorded_as_own(const FoldRecord& record, const CommittedLog& log, const fs::path& db_path) {
    if (record.log != log.salts) return false;
    const auto now = identity_of(db_path);
    if (!now) return false;
    if (*now == record.file) return true;
    return record.folding && now->device == record.file.device && now->inode == record.file.inode &&
           now->changed_ns >= record.written_ns - kClockSlackNs &&
           now->changed_ns <= record.written_ns + kFoldWindowNs;
}

// Files without a record: the header's change counter and page count, which tell apart most
// but not all states of a file.
bool belongs_by_header(const CommittedLog& log, const std::optional<DbHeader>& header) {
    // A missing or empty file: only a log that created it from nothing is its own.
    const DbHeader h = header.value_or(DbHeader{});
    const std::uint32_t counter = h.change_counter, pages = h.page_count;
    if (header && h.page_size != log.page_size) return false;
    if (!log.page_one_counters.empty()) {
        const auto& counters = log.page_one_counters;
        return counter + 1 == counters.front() ||
               std::find(counters.begin(), counters.end(), counter) != counters.end();
    }
    // Without page 1 the file's size never changed, so every commit names the file's page count.
    if (!header) return false;
    if (h.valid_for != counter) return true;  // the header's page count is not to be trusted
    return std::all_of(log.commit_page_counts.begin(), log.commit_page_counts.end(),
                       [&](std::uint32_t n) { return n == pages; });
}

bool belongs(const CommittedLog& log, const fs::path& db_path) {
    LeftLogFacts facts;
    facts.header = read_db_header(db_path);
    facts.log_stamps = log.page_one_stamps;
    if (const auto record = read_fold_record(db_path); record.present) {
        const bool names = record.record && record.record->log == log.salts;
        facts.record = names ? EarlierRecord::NamesThisLog : EarlierRecord::Other;
        facts.record_holds = names && recorded_as_own(*record.record, log, db_path);
    } else {
        facts.counters_agree = belongs_by_header(log, facts.header);
    }
    return left_log_belongs(facts);
}

bool in_use(const fs::path& shm) {
    const auto fd = UniqueFd::open_read(shm);
    if (!fd) return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kShmInUseByte;
    lock.l_len = 1;
    return ::fcntl(fd.get(), F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

}  // namespace

LeftLogCheck set_aside_foreign_log(const fs::path& given_path) {
    const fs::path db_path = resolved_db_path(given_path);
    const fs::path log_path = fs::path(db_path.string() + "-wal");
    const fs::path shm_path = fs::path(db_path.string() + "-shm");
    std::error_code error;
    if (!fs::is_regular_file(log_path, error)) return {};
    // Another copy of the program has the file open: this is its live log.
    if (in_use(shm_path)) return {};
    const auto log = read_committed_log(log_path);
    if (!log) return {};
    if (belongs(*log, db_path)) return {LeftLog::Belongs, {}};

    // Never over a name already taken: two runs never keep their logs under one name.
    const fs::path kept_as = move_to_free_name(log_path, set_aside_stem(db_path), error);
    if (error) return {LeftLog::Belongs, {}};  // SQLite's own rule then stands
    // The index describes the log just moved; SQLite rebuilds it.
    fs::remove(shm_path, error);
    return {LeftLog::SetAside, kept_as};
}

}  // namespace kelvodrim::db
