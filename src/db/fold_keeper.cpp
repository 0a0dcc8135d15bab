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
    m_scan.update(m_log, read_index_header(m_shm.get()));
    learn_stamp();
    m_adopted = true;
}

std::optional<LogSalts> FoldKeeper::index_salts_now() const {
    const auto& index = m_scan.index();
    if (!index) return std::nullopt;
    return index->salts;
}

void FoldKeeper::learn_stamp() {
    m_known_stamp = file_stamp(m_file.get()).value_or(0);
    m_known_index = index_salts_now();
}

bool FoldKeeper::name_leads_to_pinned() const {
    struct stat facts {};
    return ::stat(m_db.c_str(), &facts) == 0 &&
           static_cast<std::uint64_t>(facts.st_dev) == m_device &&
           static_cast<std::uint64_t>(facts.st_ino) == m_inode;
}

std::optional<FoldKeeper::Foreign> FoldKeeper::foreign_now() {
    if (!name_leads_to_pinned()) return Foreign::Renamed;
    m_scan.update(m_log, read_index_header(m_shm.get()));
    // A file shorter than its header was rewritten too; a brand-new file reads as stamp 0.
    const auto stamp = file_stamp(m_file.get());
    const bool fresh = !stamp && m_known_stamp == 0;
    if (!stamp && !fresh) return Foreign::Rewritten;
    const std::uint32_t now = stamp.value_or(0);
    const auto& stamps = m_scan.stamps();
    bool own = false;
    if (!stamps.empty()) {
        own = std::find(stamps.begin(), stamps.end(), now) != stamps.end();
    } else {
        // An empty log: the file is as the last fold left it, this copy's or another's.
        own = now == m_known_stamp || index_salts_now() != m_known_index;
    }
    if (!own) return Foreign::Rewritten;
    learn_stamp();
    return std::nullopt;
}

void FoldKeeper::refuse(Foreign how, const char* when) {
    m_replaced = true;
    std::error_code error;
    fs::path kept;
    if (how == Foreign::Renamed) {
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
    if (!m_replaced) refuse(Foreign::Renamed, "opening a connection");
    return std::unexpected(refused());
}

SqlResult<void> FoldKeeper::before_write(Connection& connection) {
    bool claim = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_adopted) return {};
        if (m_replaced) return std::unexpected(refused());
        if (const auto foreign = foreign_now()) {
            refuse(*foreign, "before a write");
            return std::unexpected(refused());
        }
        // A log copied in whole is begun anew by the first write that finds it so; this write
        // may be that one, so it names the file too.
        claim = m_scan.stamps().empty() || m_scan.may_begin_anew();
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
        if (m_replaced) return std::unexpected(refused());
        if (const auto foreign = foreign_now()) {
            refuse(*foreign, "during a fold");
            return std::unexpected(refused());
        }
    }
    auto emptied = connection.checkpoint(CheckpointMode::Truncate, wait);
    std::lock_guard lock(m_mutex);
    m_scan.update(m_log, read_index_header(m_shm.get()));
    learn_stamp();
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
