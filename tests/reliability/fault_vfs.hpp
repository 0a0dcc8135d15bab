#pragma once
// A test-only SQLite file layer over the default one that fails the Nth write or sync.
// Installed as the default, so every connection the program opens goes through it.

#include <cstdint>
#include <filesystem>
#include <functional>

namespace kelvodrim::reliability {

enum class Fault : unsigned char { None, Write, Sync };

// Registers the layer as SQLite's default (once per process).
void install_fault_vfs();

// From now on, the `nth` call (1-based) of kind `fault` fails with an I/O error, once.
void arm_fault(Fault fault, std::uint64_t nth);
void disarm_fault();
// From now on, the `nth` write (1-based) into a main database file ends the process at once
// with `code`, as a kill -9 would, before the write happens.
void exit_at_database_write(std::uint64_t nth, int code);
// The same, but the process stops itself (SIGSTOP) there instead, as a suspended machine or a
// frozen disk would hold it, until whoever waits for it ends it.
void stop_at_database_write(std::uint64_t nth);
// The same, but the write goes ahead once the process is continued (SIGCONT): whoever waits
// for it sees the files as they are in the middle of that call's work.
void pause_at_database_write(std::uint64_t nth);
// From now on, every write and truncate is remembered until its file is synced; the `nth`
// write into a main database file is a power cut: every file loses what was not synced (as a
// disk that kept none of it would), and the process ends at once with `code`.
void power_cut_at_database_write(std::uint64_t nth, int code);
// While on, every write into a main database file fails (SQLITE_IOERR_WRITE), as on a file made
// immutable or a disk gone read-only; the log beside it takes writes as before.
void fail_database_writes(bool on);
bool fault_fired();

// Crash states. While a thread has a hook set, it is called before every write that thread makes
// into a main database or its log, and every write and truncate is remembered until its file is
// synced, so that the hook can copy the folder as a crash at that moment would leave it.
void on_each_write(std::function<void()> hook);  // this thread's; empty: off
// What the disk kept of the writes not yet synced: all (a kill: the system still had them),
// none (a power cut), or only those into the log or only those into the database file (a disk
// that wrote them out of order).
enum class Kept : unsigned char { All, None, LogOnly, DatabaseOnly };
// Copies the regular files of `from` (the -shm index aside: SQLite rebuilds it) into `to`,
// each database and log file open here losing the unsynced writes `kept` does not keep.
void copy_crash_state(const std::filesystem::path& from, const std::filesystem::path& to,
                      Kept kept);

// Calls seen since the last arm or reset.
std::uint64_t writes_seen();
std::uint64_t syncs_seen();
void reset_fault_counts();

}  // namespace kelvodrim::reliability
