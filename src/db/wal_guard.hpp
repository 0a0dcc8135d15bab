#pragma once
// A write-ahead log left beside the database file by a run that did not end cleanly. SQLite
// replays any log whose frames check out against the log's own header, whichever file it
// lies beside; a file restored from a backup would be overwritten by the log of the file it
// replaced. This check ties the log to the file before SQLite opens it.

#include <filesystem>
#include <string>

namespace kelvodrim::db {

enum class LeftLog {
    None,      // no log, or none with a committed frame
    Belongs,   // written on top of this very file: SQLite replays it
    InUse,     // another program has the file open: left alone
    SetAside,  // not provably this file's own: renamed to `kept_as`, not replayed
};

struct LeftLogCheck {
    LeftLog verdict = LeftLog::None;
    std::filesystem::path kept_as;
};

// The log belongs to the file when the record beside it (fold_record.hpp) names this log and
// the file is the one it describes. Without a record (a file from before it) the header's
// change counter and page count decide. A linked `db_path` is resolved first, as SQLite does.
LeftLogCheck set_aside_foreign_log(const std::filesystem::path& db_path);

}  // namespace kelvodrim::db
