#pragma once
// A write-ahead log left beside the database file by a run that did not end cleanly. SQLite
// replays any log whose frames check out against the log's own header, whichever file it
// lies beside; a file restored from a backup would be overwritten by the log of the file it
// replaced. This check ties the log to the file before SQLite opens it.

#include <filesystem>

namespace kelvodrim::db {

enum class LeftLog {
    None,      // no log, none with a committed frame, or the live log of a copy still running
    Belongs,   // written on top of this very file: SQLite replays it
    SetAside,  // not provably this file's own: renamed to `kept_as`, not replayed
};

struct LeftLogCheck {
    LeftLog verdict = LeftLog::None;
    std::filesystem::path kept_as;
};

// The proof is the file's content (wal_file.hpp): every commit of a log holds a page 1 with
// the stamp of the file it grows on, and a fold's new stamp is committed into the log before
// it reaches the file. So the log belongs to the file exactly when the file holds a stamp one
// of the log's committed page 1 frames holds: the state the log grew on, or the one a fold of
// this very log (cut off, or partly done) left. A restored copy holds an older stamp however
// it was copied; what `stat` reports plays no part. A log an earlier version began, which
// that version's record (fold_record.hpp) names, is decided by the record; a file no fold has
// stamped yet falls back to the record or, without one, to the header's change counter and
// page count. A linked `db_path` is resolved first, as SQLite does. Run by open_pool under its
// start-up lock, so two starts never check at once.
LeftLogCheck set_aside_foreign_log(const std::filesystem::path& db_path);

}  // namespace kelvodrim::db
