// The fault VFS (see fault_vfs.h): a file object of ours in front of the real one, in the
// same allocation, and a forwarder for every call.
#include "support/fault_vfs.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace qv::test {

namespace fs = std::filesystem;

namespace {

// `base` must stay the first member, since SQLite holds a sqlite3_file pointer that ff() casts
// back to this struct. `real` points to the memory right behind it.
struct FaultFile {
    sqlite3_file base;
    FaultVfs* vfs;
    const char* path;  // SQLite keeps the name alive until the file is closed
    sqlite3_file* real;
};

// The constructor puts the FaultVfs into pAppData, which is how these plain functions find their
// object.
FaultVfs* owner(sqlite3_vfs* v) { return static_cast<FaultVfs*>(v->pAppData); }
FaultFile* ff(sqlite3_file* f) { return reinterpret_cast<FaultFile*>(f); }
const sqlite3_io_methods* real_methods(sqlite3_file* f) { return ff(f)->real->pMethods; }

bool ends_with(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The -shm file is shared memory with a file behind it; SQLite rebuilds it after a crash.
bool is_shm(const std::string& name) { return ends_with(name, "-shm"); }

// Returns from the function that uses it when the step fails, so the real call is not made. It
// expects the file parameter to be named `f`.
#define STEP(call, own)                                                  \
    do {                                                                 \
        const int rc_ = ff(f)->vfs->step(call, ff(f)->path, own);        \
        if (rc_ != SQLITE_OK) return rc_;                                \
    } while (0)

int x_close(sqlite3_file* f) {
    // Closing is not a step and cannot fail here: the real file is let go even after a power cut,
    // so connections can be closed before the folder is restored.
    const int rc = real_methods(f)->xClose(ff(f)->real);
    return rc;
}
int x_read(sqlite3_file* f, void* buf, int n, sqlite3_int64 off) {
    STEP("xRead", SQLITE_IOERR_READ);
    return real_methods(f)->xRead(ff(f)->real, buf, n, off);
}
int x_write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off) {
    STEP("xWrite", SQLITE_IOERR_WRITE);
    return real_methods(f)->xWrite(ff(f)->real, buf, n, off);
}
int x_truncate(sqlite3_file* f, sqlite3_int64 size) {
    STEP("xTruncate", SQLITE_IOERR_TRUNCATE);
    return real_methods(f)->xTruncate(ff(f)->real, size);
}
int x_sync(sqlite3_file* f, int flags) {
    STEP("xSync", SQLITE_IOERR_FSYNC);
    const int rc = real_methods(f)->xSync(ff(f)->real, flags);
    // The snapshot is taken after the real sync has succeeded, so a failed sync leaves the older
    // bytes as what the disk holds.
    if (rc == SQLITE_OK) ff(f)->vfs->synced(ff(f)->path, ff(f)->real);
    return rc;
}
int x_file_size(sqlite3_file* f, sqlite3_int64* size) {
    STEP("xFileSize", SQLITE_IOERR_FSTAT);
    return real_methods(f)->xFileSize(ff(f)->real, size);
}
int x_lock(sqlite3_file* f, int level) {
    STEP("xLock", SQLITE_IOERR_LOCK);
    return real_methods(f)->xLock(ff(f)->real, level);
}
int x_unlock(sqlite3_file* f, int level) {
    STEP("xUnlock", SQLITE_IOERR_UNLOCK);
    return real_methods(f)->xUnlock(ff(f)->real, level);
}
int x_check_reserved_lock(sqlite3_file* f, int* out) {
    STEP("xCheckReservedLock", SQLITE_IOERR_CHECKRESERVEDLOCK);
    return real_methods(f)->xCheckReservedLock(ff(f)->real, out);
}
int x_file_control(sqlite3_file* f, int op, void* arg) { return real_methods(f)->xFileControl(ff(f)->real, op, arg); }
// This and the next method answer a value, not a result code, so an error returned here would be
// taken for a size or for flags.
int x_sector_size(sqlite3_file* f) { return real_methods(f)->xSectorSize(ff(f)->real); }
int x_device_characteristics(sqlite3_file* f) { return real_methods(f)->xDeviceCharacteristics(ff(f)->real); }
int x_shm_map(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    STEP("xShmMap", SQLITE_IOERR_SHMMAP);
    return real_methods(f)->xShmMap(ff(f)->real, region, size, extend, out);
}
int x_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
    // Letting go of a lock of shared memory does not fail on this system; SQLite retries one
    // that "fails" for seconds, which tests nothing of ours.
    if (flags & SQLITE_SHM_UNLOCK) return real_methods(f)->xShmLock(ff(f)->real, offset, n, flags);
    STEP("xShmLock", SQLITE_IOERR_SHMLOCK);
    return real_methods(f)->xShmLock(ff(f)->real, offset, n, flags);
}
void x_shm_barrier(sqlite3_file* f) { real_methods(f)->xShmBarrier(ff(f)->real); }
int x_shm_unmap(sqlite3_file* f, int del) { return real_methods(f)->xShmUnmap(ff(f)->real, del); }
// No memory-mapped reads: every page goes through xRead, where the faults are.
int x_fetch(sqlite3_file*, sqlite3_int64, int, void** out) {
    *out = nullptr;
    // A null page with SQLITE_OK tells SQLite that there is no mapping to use, and it falls back
    // on xRead.
    return SQLITE_OK;
}
int x_unfetch(sqlite3_file* f, sqlite3_int64 off, void* p) { return real_methods(f)->xUnfetch(ff(f)->real, off, p); }

// The entries follow the field order of sqlite3_io_methods. The leading 3 is the version: the
// shared memory methods need at least 2, xFetch and xUnfetch need 3.
const sqlite3_io_methods kMethods = {
    3,          x_close,     x_read,     x_write,   x_truncate, x_sync, x_file_size, x_lock, x_unlock,
    x_check_reserved_lock, x_file_control, x_sector_size, x_device_characteristics,
    x_shm_map,  x_shm_lock,  x_shm_barrier, x_shm_unmap, x_fetch, x_unfetch,
};

int v_open(sqlite3_vfs* v, const char* name, sqlite3_file* f, int flags, int* out_flags) {
    FaultFile* me = ff(f);
    // Cleared first so that a fault at the step below leaves no methods, and SQLite does not try
    // to close a file that was never opened.
    me->base.pMethods = nullptr;
    me->vfs = owner(v);
    me->path = name ? name : "(temp)";
    // `me + 1` is the first byte after our struct. The constructor's szOsFile makes SQLite
    // allocate enough for both.
    me->real = reinterpret_cast<sqlite3_file*>(me + 1);
    if (const int rc = me->vfs->step("xOpen", me->path, SQLITE_CANTOPEN); rc != SQLITE_OK) return rc;
    const int rc = me->vfs->inner()->xOpen(me->vfs->inner(), name, me->real, flags, out_flags);
    // SQLite closes a file whose open failed only when it has methods.
    if (me->real->pMethods) me->base.pMethods = &kMethods;
    return rc;
}
int v_delete(sqlite3_vfs* v, const char* name, int sync_dir) {
    if (const int rc = owner(v)->step("xDelete", name, SQLITE_IOERR_DELETE); rc != SQLITE_OK) return rc;
    const int rc = owner(v)->inner()->xDelete(owner(v)->inner(), name, sync_dir);
    // The disk's view forgets the file as soon as the real delete succeeds, whatever sync_dir
    // says. A failed delete leaves its synced bytes in place.
    if (rc == SQLITE_OK) owner(v)->deleted(name);
    return rc;
}
int v_access(sqlite3_vfs* v, const char* name, int flags, int* out) {
    if (const int rc = owner(v)->step("xAccess", name, SQLITE_IOERR_ACCESS); rc != SQLITE_OK) return rc;
    return owner(v)->inner()->xAccess(owner(v)->inner(), name, flags, out);
}
int v_full_pathname(sqlite3_vfs* v, const char* name, int n, char* out) {
    // The inner VFS must be passed as the first argument, here and in the other forwarders,
    // because its methods expect their own object and not ours.
    return owner(v)->inner()->xFullPathname(owner(v)->inner(), name, n, out);
}
void* v_dl_open(sqlite3_vfs* v, const char* name) { return owner(v)->inner()->xDlOpen(owner(v)->inner(), name); }
void v_dl_error(sqlite3_vfs* v, int n, char* out) { owner(v)->inner()->xDlError(owner(v)->inner(), n, out); }
void (*v_dl_sym(sqlite3_vfs* v, void* h, const char* sym))(void) {
    return owner(v)->inner()->xDlSym(owner(v)->inner(), h, sym);
}
void v_dl_close(sqlite3_vfs* v, void* h) { owner(v)->inner()->xDlClose(owner(v)->inner(), h); }
// Randomness, sleep and time are forwarded without a step, so they do not shift the numbers of the
// file calls that arm() counts.
int v_randomness(sqlite3_vfs* v, int n, char* out) { return owner(v)->inner()->xRandomness(owner(v)->inner(), n, out); }
int v_sleep(sqlite3_vfs* v, int us) { return owner(v)->inner()->xSleep(owner(v)->inner(), us); }
int v_current_time(sqlite3_vfs* v, double* out) { return owner(v)->inner()->xCurrentTime(owner(v)->inner(), out); }
int v_get_last_error(sqlite3_vfs* v, int n, char* out) {
    return owner(v)->inner()->xGetLastError(owner(v)->inner(), n, out);
}
int v_current_time_int64(sqlite3_vfs* v, sqlite3_int64* out) {
    return owner(v)->inner()->xCurrentTimeInt64(owner(v)->inner(), out);
}

}  // namespace

FaultVfs::FaultVfs() {
    // Has to come before the registration below: once this VFS is the default, the same lookup
    // would return it, and every call would forward to itself.
    inner_ = sqlite3_vfs_find(nullptr);
    // Version 2 adds xCurrentTimeInt64. The system call overrides of version 3 are not offered, so
    // those fields stay null.
    vfs_.iVersion = 2;
    // Room for our struct and the real file behind it. If ours takes 32 bytes and the real one
    // asks for 120, SQLite allocates 152 for each file.
    vfs_.szOsFile = int(sizeof(FaultFile)) + inner_->szOsFile;
    vfs_.mxPathname = inner_->mxPathname;
    vfs_.zName = "qv_fault";
    vfs_.pAppData = this;
    vfs_.xOpen = v_open;
    vfs_.xDelete = v_delete;
    vfs_.xAccess = v_access;
    vfs_.xFullPathname = v_full_pathname;
    vfs_.xDlOpen = v_dl_open;
    vfs_.xDlError = v_dl_error;
    vfs_.xDlSym = v_dl_sym;
    vfs_.xDlClose = v_dl_close;
    vfs_.xRandomness = v_randomness;
    vfs_.xSleep = v_sleep;
    vfs_.xCurrentTime = v_current_time;
    vfs_.xGetLastError = v_get_last_error;
    vfs_.xCurrentTimeInt64 = v_current_time_int64;
    // The 1 makes it the default, so stores that name no VFS get it.
    sqlite3_vfs_register(&vfs_, 1);
}

// Connections must be closed by now, as they keep pointing at vfs_. Registering the inner VFS
// again with 1 makes it the default once more.
FaultVfs::~FaultVfs() {
    sqlite3_vfs_unregister(&vfs_);
    sqlite3_vfs_register(inner_, 1);
}

// Denials and the tracked folder survive this; only the fault, the count, the power and the call
// list are reset.
void FaultVfs::arm(FaultMode mode, int step, int rc) {
    mode_ = mode;
    at_ = step;
    rc_ = rc;
    steps_ = 0;
    power_lost_ = false;
    calls_.clear();
}

void FaultVfs::deny(std::string call, std::string suffix, int rc) {
    denied_.push_back({std::move(call), std::move(suffix), rc});
}

// The call is counted and listed even if it then fails. The order of the tests matters: a cut
// power answers first, then the denials, then the armed step.
int FaultVfs::step(const char* call, const char* path, int own) {
    ++steps_;
    calls_.push_back(std::string(call) + " " + path);
    if (power_lost_) return own;
    // The call name must match exactly, so an empty one matches nothing here. The first denial
    // that fits decides the code.
    for (const Denial& d : denied_)
        if (d.call == call && ends_with(path, d.suffix)) return d.rc;
    if (mode_ == FaultMode::kNone || steps_ != at_) return SQLITE_OK;
    switch (mode_) {
        // SQLITE_OK is 0, so 0 can stand for "no code given". With arm(kError, 4) and an xWrite as
        // fourth call, the answer is SQLITE_IOERR_WRITE; with SQLITE_FULL as `rc` it is that,
        // whatever the call.
        case FaultMode::kError: return rc_ ? rc_ : own;
        // The process ends here without unwinding, so SQLite gets no chance to roll back or close.
        // The _exit stops a fall into the power loss case.
        case FaultMode::kKill: ::kill(::getpid(), SIGKILL); ::_exit(99);
        // This call fails with its own code, and the flag makes each later one fail with its own,
        // until arm(), disarm() or a restore clears it.
        case FaultMode::kPowerLoss: power_lost_ = true; return own;
        case FaultMode::kNone: break;
    }
    return SQLITE_OK;
}

// [SECTION] The disk's view

void FaultVfs::synced(const char* path, sqlite3_file* real) {
    if (dir_.empty()) return;
    const fs::path p(path);
    if (p.parent_path() != fs::path(dir_)) return;
    sqlite3_int64 size = 0;
    // The real methods are called directly, so reading the snapshot adds no steps and meets no
    // faults. If the size or the bytes cannot be read, the earlier snapshot stays.
    if (real->pMethods->xFileSize(real, &size) != SQLITE_OK) return;
    std::string bytes(size_t(size), '\0');
    // An empty file skips the read and is stored as synced with no bytes, which is not the same as
    // having no entry: the restore keeps it.
    if (size > 0 && real->pMethods->xRead(real, bytes.data(), int(size), 0) != SQLITE_OK) return;
    durable_[p.filename().string()] = std::move(bytes);
}

void FaultVfs::deleted(const char* path) {
    const fs::path p(path);
    if (!dir_.empty() && p.parent_path() == fs::path(dir_)) durable_.erase(p.filename().string());
}

void FaultVfs::track(const std::string& dir) {
    // synced() and deleted() compare this with a file's parent path, so the spelling must agree.
    // "/t/./db/" becomes "/t/db/" and, without its last slash, "/t/db", the parent of
    // "/t/db/prefs.db".
    dir_ = fs::path(dir).lexically_normal().string();
    while (dir_.size() > 1 && dir_.back() == '/') dir_.pop_back();
    durable_.clear();
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir_, ec))
        if (e.is_regular_file() && !is_shm(e.path().filename().string()))
            durable_[e.path().filename().string()] = slurp(e.path().string());
}

void FaultVfs::restore_after_power_loss() {
    std::error_code ec;
    // A file never synced was never on the disk; deletions are taken as done.
    for (const auto& e : fs::directory_iterator(dir_, ec)) {
        const std::string name = e.path().filename().string();
        // A -shm file is left as it is, because track() does not record it and its absence from
        // durable_ says nothing.
        if (!is_shm(name) && !durable_.count(name)) fs::remove(e.path(), ec);
    }
    for (auto it = durable_.begin(); it != durable_.end();) {
        const std::string path = dir_ + "/" + it->first;
        // A recorded file that is gone now was removed by something other than xDelete, which
        // would have dropped the entry. It is forgotten, not brought back.
        if (!fs::exists(path, ec)) {
            it = durable_.erase(it);
            continue;
        }
        // Replaces the whole content, so writes after the last sync are lost: a log synced at 4096
        // bytes and since grown to 8192 goes back to the 4096.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << it->second;
        ++it;
    }
    // Power and fault are cleared so that the store can be opened again straight away. Denials
    // still hold until clear_denials().
    power_lost_ = false;
    mode_ = FaultMode::kNone;
}

}  // namespace qv::test
