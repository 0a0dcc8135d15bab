#pragma once
// The record earlier versions kept beside the database file (`db.sqlite-fold`), tying a log
// to the state of the file it grew on by the file's device, inode, size and change time.
// This version proves a log by the file's content instead (wal_file.hpp) and writes no
// record; it reads one only for a log such a version began.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "db/safety/wal_file.hpp"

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

}  // namespace kelvodrim::db
