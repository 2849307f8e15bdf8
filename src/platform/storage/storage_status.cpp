// The storage fault state (see storage_status.h). Main thread only, as every write is.
#include "platform/storage/storage_status.h"

#include <sqlite3.h>

#include <cerrno>

#include "platform/core/log.h"

namespace qv {

namespace {
StorageFault g_fault = StorageFault::None;
// Goes up only when a fault begins, not with each failed write: three failures in a row count as
// one.
uint32_t g_count = 0;

const char* describe(StorageFault f) {
    switch (f) {
        case StorageFault::NoSpace: return "the disk is full";
        case StorageFault::ReadOnly: return "the data folder cannot be written";
        case StorageFault::Other: return "the disk failed";
        case StorageFault::None: break;
    }
    return "no fault";
}
}  // namespace

StorageFault storage_fault_of_errno(int err) {
    switch (err) {
        case ENOSPC:
        case EDQUOT: return StorageFault::NoSpace;
        case EROFS:
        case EACCES:
        case EPERM: return StorageFault::ReadOnly;
        default: return StorageFault::Other;
    }
}

// The SQLite code decides first, and errno is asked only for I/O errors. SQLITE_IOERR_WRITE is
// 778, and 778 & 0xff is 10, SQLITE_IOERR; with ENOSPC behind it the result is NoSpace.
StorageFault storage_fault_of_sqlite(int rc, int system_errno) {
    switch (rc & 0xff) {
        case SQLITE_FULL: return StorageFault::NoSpace;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_CANTOPEN:
        case SQLITE_AUTH: return StorageFault::ReadOnly;
        default: break;
    }
    // SQLite reports some full disks met inside its file layer as I/O errors.
    if (system_errno != 0 && (rc & 0xff) == SQLITE_IOERR) return storage_fault_of_errno(system_errno);
    return StorageFault::Other;
}

void storage_write_failed(StorageFault fault, const char* what) {
    // A failure passed as None would leave the state looking healthy, so it becomes Other.
    if (fault == StorageFault::None) fault = StorageFault::Other;
    if (g_fault == StorageFault::None) {
        ++g_count;
        debug_log("Cannot save (%s): %s; playing on, progress is kept in memory only", describe(fault), what);
    }
    // The latest kind replaces the earlier one without a new count or log line: NoSpace followed
    // by ReadOnly is still one fault.
    g_fault = fault;
}

void storage_write_ok() {
    // Logs only when a fault ends, so ordinary writes stay silent.
    if (g_fault != StorageFault::None) debug_log("Saving works again");
    g_fault = StorageFault::None;
}

StorageFault storage_fault() { return g_fault; }
uint32_t storage_fault_count() { return g_count; }

void storage_status_reset() {
    g_fault = StorageFault::None;
    g_count = 0;
}

}  // namespace qv
