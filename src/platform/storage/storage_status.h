// Whether stored data can be written right now. Every save-file and preference write
// reports here; a failed write starts a fault that the next write that lands ends. The
// game shows the player a notice from it; nothing here touches a file.
#pragma once

#include <cstdint>

namespace qv {

enum class StorageFault : uint8_t { None, NoSpace, ReadOnly, Other };

// From the errno of a failed file call, or from an SQLite result code (extended) and the
// system's errno behind it (sqlite3_system_errno; 0 when unknown).
StorageFault storage_fault_of_errno(int err);
StorageFault storage_fault_of_sqlite(int rc, int system_errno);

// A write did not reach the disk; the first failure after a good write logs `what`.
void storage_write_failed(StorageFault fault, const char* what);
// A write reached the disk: ends a fault.
void storage_write_ok();

StorageFault storage_fault();
// Counts the faults begun since start-up, so a watcher can tell a new one from an old.
uint32_t storage_fault_count();
// Back to no fault and no count (tests, a new start).
void storage_status_reset();

}  // namespace qv
