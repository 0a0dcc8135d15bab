#pragma once
// Where SQLite keeps the database file, and the names of what is kept beside it: a log set
// aside, a rescued copy. Nothing here gives a name that is already taken, nor renames over one.

#include <filesystem>
#include <system_error>

namespace kelvodrim::db {

// The database file where SQLite keeps it: a link resolved, as SQLite resolves it.
std::filesystem::path resolved_db_path(const std::filesystem::path& db_path);

// Stems of the names kept beside the file: `<db>-wal.set-aside-<time>` for a log,
// `<db>.<what>-<time>` for other copies. A name taken gets `-2`, `-3`, … appended.
std::filesystem::path set_aside_stem(const std::filesystem::path& db_path);
std::filesystem::path kept_copy_stem(const std::filesystem::path& db_path, const char* what);
// A name no file has now, for a file that is written and then moved under its kept name.
std::filesystem::path scratch_name(const std::filesystem::path& db_path, const char* what);

// How a move to a free name goes.
enum class FreeNameMove : unsigned char {
    // A rename that never replaces (RENAME_NOREPLACE); where the file system has none, a new
    // link, which fails on a name taken too; where it has neither, a claimed name.
    Any,
    // Only the last: the name is claimed by creating it (O_EXCL, which fails on a name taken),
    // then the file is renamed over that empty file of its own.
    ClaimedName,
};

// Moves `from` to the first free name of `stem` (see above) without ever replacing a file, so
// two programs never keep two files under one name; the name it got, or the error.
std::filesystem::path move_to_free_name(const std::filesystem::path& from,
                                        const std::filesystem::path& stem, std::error_code& error,
                                        FreeNameMove how = FreeNameMove::Any);

}  // namespace kelvodrim::db
