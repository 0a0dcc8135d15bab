#pragma once
// A test-only SQLite file layer over the default one that fails the Nth write or sync.
// Installed as the default, so every connection the program opens goes through it.

#include <cstdint>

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
bool fault_fired();

// Calls seen since the last arm or reset.
std::uint64_t writes_seen();
std::uint64_t syncs_seen();
void reset_fault_counts();

}  // namespace kelvodrim::reliability
