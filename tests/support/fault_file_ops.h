// A FileOps for tests that sits between the save files and the system: counts every call
// as one step and, at a chosen step, makes it fail, kills the process there, or cuts the
// power (that call and every later one fail, and restore_after_power_loss() rewrites the
// folder as the disk would hold it: file bytes as of their last fsync, folder entries as
// of the folder's last fsync, or with every rename through when the test asks for that).
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "platform/storage/files.h"

namespace qv::test {

enum class FaultMode { kNone, kError, kKill, kPowerLoss };

class FaultFileOps final : public FileOps {
public:
    explicit FaultFileOps(FileOps& inner = posix_file_ops()) : inner_(inner) {}
    ~FaultFileOps() override;

    // Puts itself between the storage layer and the system until destroyed or uninstalled.
    void install();
    void uninstall();

    // The `step`-th call from now (1 is the next one) gets `mode`; errors carry `err`.
    void arm(FaultMode mode, int step, int err = EIO);
    // Every call named `op` ("open", "read"...; "" for any) on a path ending in `suffix`
    // fails with `err`; calls on a descriptor go by the path it was opened with.
    void deny(std::string op, std::string suffix, int err);
    int steps() const { return steps_; }  // calls since construction or the last arm()
    bool power_lost() const { return power_lost_; }
    const std::vector<std::string>& calls() const { return calls_; }  // "open /x/Coins.pepe", in order

    // Takes what is in `dir` now as what the disk holds.
    void track(const std::string& dir);
    // After a power cut: the folder as a restart would find it.
    void restore_after_power_loss(bool renames_reached_disk);

    int open(const char* path, int flags, mode_t mode) override;
    int mkstemp(char* path_template) override;
    ssize_t read(int fd, void* buf, size_t n) override;
    ssize_t write(int fd, const void* buf, size_t n) override;
    int fstat(int fd, struct stat* st) override;
    int fchmod(int fd, mode_t mode) override;
    int fsync(int fd) override;
    int close(int fd) override;
    int lstat(const char* path, struct stat* st) override;
    int rename(const char* from, const char* to) override;
    int rename_noreplace(const char* from, const char* to) override;
    int link(const char* from, const char* to) override;
    int unlink(const char* path) override;
    int list_dir(const char* dir, std::vector<std::string>& names) override;

private:
    // True when the call may go on to the system; false with errno set when it fails here.
    bool step(const char* what, const std::string& path);
    std::string path_of(int fd) const;
    std::map<std::string, ino_t> listing() const;

    FileOps& inner_;
    bool installed_ = false;
    FaultMode mode_ = FaultMode::kNone;
    int at_ = 0;
    int err_ = EIO;
    int steps_ = 0;
    bool power_lost_ = false;
    struct Denial {
        std::string op, suffix;
        int err;
    };
    std::vector<Denial> denied_;
    std::vector<std::string> calls_;
    std::map<int, std::string> fds_;

    // The disk's view of the tracked folder.
    std::string dir_;
    std::map<std::string, ino_t> durable_names_;
    std::map<ino_t, std::string> durable_bytes_;
};

}  // namespace qv::test
