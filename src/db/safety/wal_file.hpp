#pragma once
// Reading what SQLite keeps on disk, as it lies there: the database header and the write-ahead
// log's committed frames. Nothing of ours reads the log's index (-shm): how much of the log is
// left comes from SQLite itself (Connection::checkpoint).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace kelvodrim::db {

// SQLite's files are big-endian throughout.
std::uint32_t be32(const unsigned char* p) noexcept;

// The database header's fields the data's safety uses. `stamp` is the "user version" field
// (offset 60), which the schema leaves unused: every fold writes a fresh random value there,
// so the value names one folded state of the file; `generation` is the "application id" field
// (offset 68), which every fold raises by one, so a later fold of a file is told from an older
// file put in its place. Both zero for a file no fold of this version has stamped.
struct DbHeader {
    std::uint32_t page_size = 0;
    std::uint32_t change_counter = 0;
    std::uint32_t page_count = 0;
    std::uint32_t valid_for = 0;  // the change counter the page count is valid for
    std::uint32_t stamp = 0;
    std::uint32_t generation = 0;
};
// Nullopt when the header cannot be read (a missing or empty file). The path form opens and
// closes the file, which drops this process's SQLite locks on it: only before SQLite opens it.
std::optional<DbHeader> read_db_header(int fd);
std::optional<DbHeader> read_db_header(const std::filesystem::path& db_path);

// A log's salts: new with every log SQLite begins, random in part, so they name one log.
struct LogSalts {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    bool operator==(const LogSalts&) const = default;
};

// What SQLite's recovery would replay from a left log: its committed frames, checksums
// verified. Nullopt when no frame would be replayed.
struct CommittedLog {
    std::uint32_t page_size = 0;
    LogSalts salts;
    std::vector<std::uint32_t> page_one_stamps;    // the stamp of every committed page 1
    std::vector<std::uint32_t> page_one_counters;  // their change counters
    std::vector<std::uint32_t> commit_page_counts;
};
std::optional<CommittedLog> read_committed_log(const std::filesystem::path& log_path);

// The live log as a writer holding the write lock sees it (no one else can add to it or begin
// it anew meanwhile): the stamps of its committed page 1 frames, read as SQLite's recovery
// would, on from where the last look stopped.
class LogScan {
public:
    void update(const std::filesystem::path& log_path);
    const std::vector<std::uint32_t>& stamps() const noexcept { return m_stamps; }
    bool empty() const noexcept { return m_commits == 0; }
    std::uint64_t commits() const noexcept { return m_commits; }
    // The log read last, begun on the same salts and not cut shorter since: what it held
    // then, it still holds.
    bool same_log(const std::filesystem::path& log_path) const;

private:
    LogSalts m_salts;
    std::uint64_t m_at = 0;  // after the last commit read; 0: no log read yet
    std::uint32_t m_s1 = 0, m_s2 = 0;
    std::uint64_t m_commits = 0;
    std::vector<std::uint32_t> m_stamps;
    std::vector<unsigned char> m_buffer;  // kept between looks: no allocation per write
};

}  // namespace kelvodrim::db
