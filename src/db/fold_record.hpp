#pragma once
// The record beside the database file that ties a write-ahead log to the one state of the file
// it was written on top of. Header fields cannot: in WAL mode an edit in place leaves the change
// counter and page count as they were, and two young files share them. The record holds the
// file's identity as the pool last left it (device, inode, size, change time: a copy back, even
// `cp -p`, gets a new change time), the salts of the log that goes with it, and whether a fold
// was under way. It is replaced atomically.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace kelvodrim::db {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t changed_ns = 0;  // st_ctim
    bool operator==(const FileIdentity&) const = default;
};

// The file as it is now; nullopt when it cannot be read.
std::optional<FileIdentity> identity_of(const std::filesystem::path& path);

// A log's salts: new with every log SQLite begins, random in part, so they name one log.
struct LogSalts {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    bool operator==(const LogSalts&) const = default;
};

// The salts in the header of the log at `log_path`; nullopt without a valid header.
std::optional<LogSalts> log_salts(const std::filesystem::path& log_path);

struct FoldRecord {
    bool folding = false;  // a fold had begun: `file` is the state before it
    FileIdentity file;
    std::optional<LogSalts> log;  // the log written on top of `file`; none begun yet
    std::int64_t written_ns = 0;  // wall clock
};

struct RecordRead {
    bool present = false;
    std::optional<FoldRecord> record;  // nullopt when present but unreadable
};

std::filesystem::path fold_record_path(const std::filesystem::path& db_path);
RecordRead read_fold_record(const std::filesystem::path& db_path);
// Written beside, synced, renamed over the old one; false when any step failed.
bool write_fold_record(const std::filesystem::path& db_path, const FoldRecord& record);

// The database file where SQLite keeps it: a link resolved, as SQLite resolves it.
std::filesystem::path resolved_db_path(const std::filesystem::path& db_path);
// A new name beside the file for a log that is kept but not replayed.
std::filesystem::path set_aside_name(const std::filesystem::path& db_path);

}  // namespace kelvodrim::db
