// An SQLite VFS for tests that wraps the default one, as SQLite's own tests do: every
// file call is one step and, at a chosen step, fails, kills the process there, or cuts
// the power (that call and every later one fail; restore_after_power_loss() then puts
// back each file as of its last sync, as a restarted machine would find it). While it
// lives it is the default VFS, so every store opened in the meantime goes through it.
#pragma once

#include <sqlite3.h>

#include <map>
#include <string>
#include <vector>

#include "support/fault_file_ops.h"

namespace qv::test {

class FaultVfs {
public:
    FaultVfs();
    ~FaultVfs();
    FaultVfs(const FaultVfs&) = delete;
    FaultVfs& operator=(const FaultVfs&) = delete;

    // The `step`-th call from now (1 is the next one) gets `mode`; an error answers `rc`, or
    // the call's own I/O error code when `rc` is 0.
    void arm(FaultMode mode, int step, int rc = 0);
    // Every call named `call` ("xWrite", "xOpen"...) on a file whose name ends in `suffix`
    // fails with `rc` until clear_denials().
    void deny(std::string call, std::string suffix, int rc);
    void clear_denials() { denied_.clear(); }
    // No more faults; the calls seen so far stay listed.
    void disarm() {
        mode_ = FaultMode::kNone;
        power_lost_ = false;
    }
    int steps() const { return steps_; }
    const std::vector<std::string>& calls() const { return calls_; }  // "xWrite /x/prefs.db-wal"

    // Takes what is in `dir` now as what the disk holds.
    void track(const std::string& dir);
    // After a power cut, with every connection closed: the folder as a restart finds it.
    void restore_after_power_loss();

    // Called by the file methods: SQLITE_OK to go on to the real call, else the answer.
    // `own` is the call's I/O error code.
    int step(const char* call, const char* path, int own);
    void synced(const char* path, sqlite3_file* real);
    void deleted(const char* path);
    sqlite3_vfs* inner() const { return inner_; }

private:
    sqlite3_vfs vfs_{};
    sqlite3_vfs* inner_ = nullptr;
    FaultMode mode_ = FaultMode::kNone;
    int at_ = 0;
    int rc_ = 0;
    int steps_ = 0;
    bool power_lost_ = false;
    struct Denial {
        std::string call, suffix;
        int rc;
    };
    std::vector<Denial> denied_;
    std::vector<std::string> calls_;
    std::string dir_;
    std::map<std::string, std::string> durable_;  // file name in dir_ -> bytes on the disk
};

}  // namespace qv::test
