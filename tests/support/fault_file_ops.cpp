// The fault layer under the save files (see fault_file_ops.h).
#include "support/fault_file_ops.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::test {

namespace fs = std::filesystem;

namespace {

// The size test comes first because the subtraction would wrap round for a path shorter than the
// suffix. For "/x/a.tmp" and ".tmp" the comparison starts at 8 - 4 = 4. An empty suffix matches
// every path.
bool ends_with(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string bytes_at(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The whole content behind an open descriptor, without moving its offset.
std::string bytes_of_fd(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return {};
    std::string out(size_t(st.st_size), '\0');
    size_t done = 0;
    while (done < out.size()) {
        // One pread may return less than was asked, so the loop goes on from `done`. End of file
        // or an error stops it, and the resize below then drops the unread tail.
        const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, off_t(done));
        if (n <= 0) break;
        done += size_t(n);
    }
    out.resize(done);
    return out;
}

}  // namespace

FaultFileOps::~FaultFileOps() { uninstall(); }

void FaultFileOps::install() {
    set_file_ops(this);
    installed_ = true;
}

void FaultFileOps::uninstall() {
    // Without the flag, destroying an object that was never installed would reset the file ops
    // somebody else had set.
    if (installed_) set_file_ops(nullptr);
    installed_ = false;
}

// Restarts the count and the call list, but keeps the denials, the open descriptors and the disk's
// view. Under kNone the calls are only counted, so a first run can tell how many steps there are
// to fault.
void FaultFileOps::arm(FaultMode mode, int step, int err) {
    mode_ = mode;
    at_ = step;
    err_ = err;
    steps_ = 0;
    power_lost_ = false;
    calls_.clear();
}

void FaultFileOps::deny(std::string op, std::string suffix, int err) {
    denied_.push_back({std::move(op), std::move(suffix), err});
}

// Counts and records the call before deciding, so failed calls appear in calls() too. A power cut
// outranks denials, and denials outrank the armed fault.
bool FaultFileOps::step(const char* what, const std::string& path) {
    ++steps_;
    calls_.push_back(std::string(what) + " " + path);
    if (power_lost_) {
        errno = EIO;
        return false;
    }
    for (const Denial& d : denied_) {
        // Calls with two names pass "from to" as the path, so for them the suffix is tested
        // against the destination.
        if ((d.op.empty() || d.op == what) && ends_with(path, d.suffix)) {
            errno = d.err;
            return false;
        }
    }
    // Equality makes the fault fire once. With at_ 3, the third call gets it and the fourth goes
    // through, unless the power was cut.
    if (mode_ == FaultMode::kNone || steps_ != at_) return true;
    switch (mode_) {
        case FaultMode::kError: errno = err_; return false;
        // SIGKILL cannot be caught, so no destructor or buffer flush runs, as in a real crash. The
        // _exit keeps control from reaching the next case.
        case FaultMode::kKill: ::kill(::getpid(), SIGKILL); ::_exit(99);
        case FaultMode::kPowerLoss: power_lost_ = true; errno = EIO; return false;
        case FaultMode::kNone: break;
    }
    return true;
}

std::string FaultFileOps::path_of(int fd) const {
    auto it = fds_.find(fd);
    // A descriptor that was not opened through this object is named by its number, such as "fd 7".
    return it == fds_.end() ? "fd " + std::to_string(fd) : it->second;
}

// [SECTION] The disk's view

std::map<std::string, ino_t> FaultFileOps::listing() const {
    std::map<std::string, ino_t> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir_, ec)) {
        struct stat st {};
        // Keyed to the inode because a rename keeps it: bytes synced under a temporary name are
        // still found under the final one. Using lstat leaves symbolic links out.
        if (::lstat(e.path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) out[e.path().filename().string()] = st.st_ino;
    }
    return out;
}

void FaultFileOps::track(const std::string& dir) {
    dir_ = dir;
    durable_names_ = listing();
    durable_bytes_.clear();
    for (const auto& [name, ino] : durable_names_) durable_bytes_[ino] = bytes_at(dir_ + "/" + name);
}

void FaultFileOps::restore_after_power_loss(bool renames_reached_disk) {
    // The names must be taken before the loop below empties the folder, since listing() reads it
    // live. If a synced "a.tmp" was renamed to "a" without a folder fsync, listing() gives the new
    // bytes for "a", and durable_names_ the old ones.
    const std::map<std::string, ino_t> names = renames_reached_disk ? listing() : durable_names_;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir_, ec)) fs::remove_all(e.path(), ec);
    for (const auto& [name, ino] : names) {
        auto it = durable_bytes_.find(ino);
        // A file whose bytes never reached the disk comes back empty.
        std::ofstream(dir_ + "/" + name, std::ios::binary) << (it == durable_bytes_.end() ? std::string() : it->second);
    }
    // The rewritten files have new inodes, so the view is taken afresh. The power stays cut until
    // arm() is called.
    track(dir_);
}

// [SECTION] The calls

int FaultFileOps::open(const char* path, int flags, mode_t mode) {
    if (!step("open", path)) return -1;
    const int fd = inner_.open(path, flags, mode);
    if (fd >= 0) fds_[fd] = path;
    return fd;
}

int FaultFileOps::mkstemp(char* path_template) {
    if (!step("mkstemp", path_template)) return -1;
    const int fd = inner_.mkstemp(path_template);
    // The name is read after the call because mkstemp fills it into the template. The recorded
    // step above still shows the unfilled one.
    if (fd >= 0) fds_[fd] = path_template;
    return fd;
}

ssize_t FaultFileOps::read(int fd, void* buf, size_t n) {
    if (!step("read", path_of(fd))) return -1;
    return inner_.read(fd, buf, n);
}

ssize_t FaultFileOps::write(int fd, const void* buf, size_t n) {
    if (!step("write", path_of(fd))) return -1;
    return inner_.write(fd, buf, n);
}

int FaultFileOps::fstat(int fd, struct stat* st) {
    if (!step("fstat", path_of(fd))) return -1;
    return inner_.fstat(fd, st);
}

int FaultFileOps::fchmod(int fd, mode_t mode) {
    if (!step("fchmod", path_of(fd))) return -1;
    return inner_.fchmod(fd, mode);
}

int FaultFileOps::fsync(int fd) {
    if (!step("fsync", path_of(fd))) return -1;
    const int rc = inner_.fsync(fd);
    // Only a sync that succeeded changes the disk's view: a folder updates the names, a file the
    // bytes of its inode. The global fstat is used so that this look does not count as a step.
    if (rc == 0 && !dir_.empty()) {
        struct stat st {};
        if (::fstat(fd, &st) == 0) {
            if (S_ISDIR(st.st_mode))
                durable_names_ = listing();
            else
                durable_bytes_[st.st_ino] = bytes_of_fd(fd);
        }
    }
    return rc;
}

int FaultFileOps::close(int fd) {
    // The path is looked up before the entry goes, as the step still needs it. The entry goes in
    // either case, because the system may hand the number out again.
    const std::string path = path_of(fd);
    fds_.erase(fd);
    if (!step("close", path)) {
        // A close that fails still frees the descriptor, as on Linux.
        const int err = errno;
        inner_.close(fd);
        errno = err;
        return -1;
    }
    return inner_.close(fd);
}

int FaultFileOps::lstat(const char* path, struct stat* st) {
    if (!step("lstat", path)) return -1;
    return inner_.lstat(path, st);
}

int FaultFileOps::rename(const char* from, const char* to) {
    if (!step("rename", std::string(from) + " " + to)) return -1;
    return inner_.rename(from, to);
}

int FaultFileOps::rename_noreplace(const char* from, const char* to) {
    if (!step("rename_noreplace", std::string(from) + " " + to)) return -1;
    return inner_.rename_noreplace(from, to);
}

int FaultFileOps::link(const char* from, const char* to) {
    if (!step("link", std::string(from) + " " + to)) return -1;
    return inner_.link(from, to);
}

int FaultFileOps::unlink(const char* path) {
    if (!step("unlink", path)) return -1;
    return inner_.unlink(path);
}

int FaultFileOps::list_dir(const char* dir, std::vector<std::string>& names) {
    if (!step("list_dir", dir)) return -1;
    return inner_.list_dir(dir, names);
}

}  // namespace qv::test
