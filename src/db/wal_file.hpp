#pragma once
// Reading the files SQLite keeps beside the database, as they lie on disk: the database
// header's stamp, the write-ahead log's frames and the log index's salts. The data-safety
// pieces decide from these alone whether a log belongs to a file; SQLite is not asked.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace kelvodrim::db {

// A log's salts: new with every log SQLite begins, random in part, so they name one log.
struct LogSalts {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    bool operator==(const LogSalts&) const = default;
};

// The database header's "user version" field (offset 60), which the schema leaves unused:
// every fold writes a fresh random value there before the log is copied in, so the value
// names one folded state of the file. Zero for a file no fold of this version has stamped;
// nullopt when the header cannot be read (a missing or empty file). The path form opens and
// closes the file, which drops this process's SQLite locks on it: only before SQLite opens it.
std::optional<std::uint32_t> file_stamp(int fd);
std::optional<std::uint32_t> file_stamp(const std::filesystem::path& db_path);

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

// The log index's header (the -shm file): which log is current and how many of its frames
// are committed, as SQLite's connections see it. Nullopt without a readable, settled header.
struct IndexHeader {
    LogSalts salts;  // in the machine's byte order; only compared
    std::uint32_t committed_frames = 0;
    // Frames already copied into the file. All of them: the next write may begin the log
    // anew, over the old frames, instead of adding to it.
    std::uint32_t copied_frames = 0;
    bool operator==(const IndexHeader&) const = default;
};
// From a descriptor the caller keeps open: closing any descriptor of the -shm file would drop
// the locks this process's SQLite connections hold on it (POSIX record locks are per process
// and file), so nothing may open and close it beside them.
std::optional<IndexHeader> read_index_header(int shm_fd);

// The live log as a running program sees it: the stamps of the committed page 1 frames of
// the current log, read on from where the last look stopped. What is committed is what the
// index says, never frames a failed or rolled back write left after them.
class LogScan {
public:
    // With the index header as it is now (read_index_header).
    void update(const std::filesystem::path& log_path, const std::optional<IndexHeader>& index);
    const std::vector<std::uint32_t>& stamps() const noexcept { return m_stamps; }
    // The log holds no committed frame.
    bool empty() const noexcept { return m_frames == 0; }
    // The index header at the last look.
    const std::optional<IndexHeader>& index() const noexcept { return m_index; }
    // The log is copied into the file whole, so the next write may begin a new one.
    bool may_begin_anew() const noexcept {
        return m_index && m_index->committed_frames > 0 &&
               m_index->copied_frames >= m_index->committed_frames;
    }

private:
    std::optional<IndexHeader> m_index;
    std::uint32_t m_frames = 0;  // read so far
    std::vector<std::uint32_t> m_stamps;
};

}  // namespace kelvodrim::db
