#include "db/fold_keeper.hpp"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <string>

#include "base/random.hpp"
#include "log/log.hpp"

namespace kelvodrim::db {
namespace {

namespace fs = std::filesystem;

SqlError refused() {
    return SqlError::sqlite(SQLITE_READONLY_DBMOVED,
                            "the database file was replaced while open; no write is taken");
}

// The log moved under every look (another copy writing and folding without a pause): as a
// busy log, the write or the fold is tried again later.
SqlError unsettled() {
    return SqlError::sqlite(SQLITE_BUSY, "the write-ahead log kept moving while it was checked");
}

// How often a look at the index, the log and the file is taken again before it counts as
// unsettled.
constexpr int kLookAttempts = 100;

// A stamp no state of the file held before, as a positive 31-bit integer, as the pragma
// takes it.
std::uint32_t fresh_stamp(std::uint32_t other) {
    while (true) {
        std::array<std::uint8_t, 4> bytes{};
        fill_random(bytes);
        const std::uint32_t stamp = (std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
                                     std::uint32_t{bytes[2]} << 8 | bytes[3]) &
                                    0x7fffffffu;
        if (stamp != 0 && stamp != other) return stamp;
    }
}

SqlResult<std::int64_t> stamp_through(Connection& connection) {
    return connection.fetch_one("PRAGMA user_version", {},
                                [](const Row& row) { return row.integer("user_version"); });
}

// A whole copy of what the connection reads, the log's writes included, as one new file.
SqlResult<void> vacuum_into(Connection& connection, const fs::path& name) {
    auto statement = KELVODRIM_TRY(connection.prepare("VACUUM INTO ?1"));
    KELVODRIM_TRY(statement->bind_all({name.string()}));
    KELVODRIM_TRY(statement->run());
    return {};
}

}  // namespace

FoldKeeper::FoldKeeper(fs::path db_path)
    : m_db(std::move(db_path)), m_log(m_db.string() + "-wal"), m_shm(m_db.string() + "-shm") {}

void FoldKeeper::adopt() {
    std::lock_guard lock(m_mutex);
    m_file = UniqueFd::open_read(m_db);
    struct stat facts {};
    if (!m_file || ::fstat(m_file.get(), &facts) != 0) {
        // The first connection opened it a moment ago; without it nothing can be checked.
        KLOG(log::Level::Error, "kelvodrim::db", "database file not pinned",
             {"db_path", debug_quoted(m_db.string())});
        return;
    }
    m_device = static_cast<std::uint64_t>(facts.st_dev);
    m_inode = static_cast<std::uint64_t>(facts.st_ino);
    (void)look();
    learn_stamp();
    m_adopted = true;
}

std::optional<LogSalts> FoldKeeper::index_salts_seen() const {
    const auto& index = m_scan.index();
    if (!index) return std::nullopt;
    return index->salts;
}

void FoldKeeper::learn_stamp() {
    m_known_stamp = m_stamp_seen.value_or(0);
    m_known_index = index_salts_seen();
}

bool FoldKeeper::name_leads_to_pinned() const {
    struct stat facts {};
    return ::stat(m_db.c_str(), &facts) == 0 &&
           static_cast<std::uint64_t>(facts.st_dev) == m_device &&
           static_cast<std::uint64_t>(facts.st_ino) == m_inode;
}

bool FoldKeeper::look() {
    for (int attempt = 0; attempt < kLookAttempts; ++attempt) {
        const auto before = read_index_header(m_shm.get());
        m_scan.update(m_log, before);
        m_stamp_seen = file_stamp(m_file.get());
        // Another copy may commit, fold or begin the log anew between the reads; then the
        // stamp may be one of commits not scanned, and all is read again.
        const auto after = read_index_header(m_shm.get());
        if (before.has_value() == after.has_value() &&
            (!before || (before->salts == after->salts &&
                         before->committed_frames == after->committed_frames)))
            return true;
    }
    return false;
}

FoldKeeper::Verdict FoldKeeper::verdict_now() {
    if (!name_leads_to_pinned()) return Verdict::Renamed;
    if (!look()) return Verdict::Unsettled;
    // A file shorter than its header was rewritten too; a brand-new file reads as stamp 0.
    const auto stamp = m_stamp_seen;
    const bool fresh = !stamp && m_known_stamp == 0;
    if (!stamp && !fresh) return Verdict::Rewritten;
    const std::uint32_t now = stamp.value_or(0);
    const auto& stamps = m_scan.stamps();
    bool own = false;
    if (!stamps.empty()) {
        own = std::find(stamps.begin(), stamps.end(), now) != stamps.end();
    } else {
        // An empty log: the file is as the last fold left it, this copy's or another's.
        own = now == m_known_stamp || index_salts_seen() != m_known_index;
    }
    if (!own) return Verdict::Rewritten;
    learn_stamp();
    return Verdict::Own;
}

bool FoldKeeper::names_new_log() const {
    // A log copied in whole is begun anew by the first write that finds it so.
    return m_scan.stamps().empty() || m_scan.may_begin_anew();
}

void FoldKeeper::refuse(Verdict how, const char* when) {
    m_replaced = true;
    std::error_code error;
    fs::path kept;
    if (how == Verdict::Renamed) {
        // The run's connections still read the earlier file whole, with its log.
        m_rescue_as = kept_copy_name(m_db, "before-replace");
        kept = m_rescue_as;
    } else if (m_scan.empty()) {
        kept = "";
    } else {
        // Rewritten in place: the earlier pages are gone, the log since the last fold is not.
        kept = set_aside_name(m_db);
        fs::copy_file(m_log, kept, error);
        if (error) kept = "";
    }
    KLOG(log::Level::Error, "kelvodrim::db",
         "database file replaced while open: no write is taken from now on",
         {"db_path", debug_quoted(m_db.string())}, {"noticed", when},
         {"kept_as", debug_quoted(kept.string())});
}

SqlResult<void> FoldKeeper::check_opened() {
    std::lock_guard lock(m_mutex);
    if (!m_adopted || name_leads_to_pinned()) return {};
    if (!m_replaced) refuse(Verdict::Renamed, "opening a connection");
    return std::unexpected(refused());
}

SqlResult<void> FoldKeeper::check_now(const char* when) {
    if (m_replaced) return std::unexpected(refused());
    const auto verdict = verdict_now();
    if (verdict == Verdict::Own) return {};
    // Only another copy that keeps writing and folding moves the log under every look: the
    // write is tried again, the log stays whole for a later fold.
    if (verdict == Verdict::Unsettled) return std::unexpected(unsettled());
    refuse(verdict, when);
    return std::unexpected(refused());
}

SqlResult<void> FoldKeeper::before_write(Connection& connection) {
    bool claim = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_adopted) return {};
        KELVODRIM_TRY(check_now("before a write"));
        claim = names_new_log();
    }
    if (!claim) return {};
    // The log is named by the stamp of the file it grows on, before its first write is taken.
    const auto stamp = KELVODRIM_TRY(stamp_through(connection));
    KELVODRIM_TRY(connection.execute("PRAGMA user_version = " + std::to_string(stamp)));
    return {};
}

SqlResult<void> FoldKeeper::fold(Connection& connection, bool wait) {
    std::lock_guard fold_lock(m_fold_mutex);
    std::uint32_t known = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!m_adopted) return connection.checkpoint(CheckpointMode::Truncate, wait);
        if (m_replaced) return std::unexpected(refused());
        m_scan.update(m_log, read_index_header(m_shm.get()));
        if (m_scan.empty()) return {};
        known = m_known_stamp;
    }
    // The new stamp goes into the log first, so the file holds it from the moment its first
    // page is copied in: a cut-off fold leaves a file whose stamp the log holds.
    const std::uint32_t stamp = fresh_stamp(known);
    // Waiting for the write lock holds up no one (unlike a waiting TRUNCATE, which holds it).
    KELVODRIM_TRY(connection.begin_write());
    bool named = false;
    {
        std::lock_guard lock(m_mutex);
        named = names_new_log();
    }
    if (named) {
        // The check has just named a log that this stamp would begin. The name is committed
        // on its own first: in the same transaction the stamp would overwrite it in the one
        // page 1 frame, and until the copy below the log would not name the file it began on.
        KELVODRIM_TRY(connection.execute_batch("COMMIT"));
        KELVODRIM_TRY(connection.begin_write());
    }
    if (auto stamped = connection.execute("PRAGMA user_version = " + std::to_string(stamp));
        !stamped) {
        (void)connection.execute("ROLLBACK");
        return std::unexpected(std::move(stamped.error()));
    }
    KELVODRIM_TRY(connection.execute_batch("COMMIT"));
    // Copied in without emptying, then checked: a copy put in place during these
    // milliseconds is noticed while the log still holds everything.
    KELVODRIM_TRY(connection.checkpoint(CheckpointMode::Passive, false));
    {
        std::lock_guard lock(m_mutex);
        KELVODRIM_TRY(check_now("during a fold"));
    }
    auto emptied = connection.checkpoint(CheckpointMode::Truncate, wait);
    std::lock_guard lock(m_mutex);
    if (look()) learn_stamp();
    if (!emptied) return std::unexpected(std::move(emptied.error()));
    return {};
}

void FoldKeeper::rescue(Connection& connection) {
    fs::path name;
    {
        std::lock_guard lock(m_mutex);
        name = std::exchange(m_rescue_as, fs::path());
    }
    if (name.empty()) return;
    auto saved = vacuum_into(connection, name);
    if (saved) {
        KLOG(log::Level::Error, "kelvodrim::db",
             "database file replaced while open: the file as this run had it is saved",
             {"db_path", debug_quoted(m_db.string())}, {"saved_as", debug_quoted(name.string())});
    } else {
        KLOG(log::Level::Error, "kelvodrim::db",
             "database file replaced while open: the file as this run had it was not saved",
             {"db_path", debug_quoted(m_db.string())}, {"error", saved.error().debug()});
    }
}

}  // namespace kelvodrim::db
