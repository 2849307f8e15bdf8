// POSIX file helpers for the save files (see files.h). Every path here either leaves
// the old file as it was or replaces it whole; the only files ever unlinked are our own
// temp files.
#include "platform/storage/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/storage/write_hook.h"

namespace qv {

// [SECTION] The system's calls

namespace {

class PosixFileOps final : public FileOps {
public:
    int open(const char* path, int flags, mode_t mode) override { return ::open(path, flags | O_CLOEXEC, mode); }
    int mkstemp(char* path_template) override {
        const int fd = ::mkstemp(path_template);
        if (fd >= 0) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        return fd;
    }
    ssize_t read(int fd, void* buf, size_t n) override { return ::read(fd, buf, n); }
    ssize_t write(int fd, const void* buf, size_t n) override { return ::write(fd, buf, n); }
    int fstat(int fd, struct stat* st) override { return ::fstat(fd, st); }
    int fchmod(int fd, mode_t mode) override { return ::fchmod(fd, mode); }
    int fsync(int fd) override { return ::fsync(fd); }
    int close(int fd) override { return ::close(fd); }
    int lstat(const char* path, struct stat* st) override { return ::lstat(path, st); }
    int rename(const char* from, const char* to) override { return ::rename(from, to); }
    int rename_noreplace(const char* from, const char* to) override {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
        const int rc = ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
        if (rc == 0 || (errno != ENOSYS && errno != ENOTSUP)) return rc;
#else
        (void)from;
        (void)to;
#endif
        errno = EINVAL;
        return -1;
    }
    int link(const char* from, const char* to) override { return ::link(from, to); }
    int unlink(const char* path) override { return ::unlink(path); }
    int list_dir(const char* dir, std::vector<std::string>& names) override {
        DIR* d = ::opendir(dir);
        if (!d) return -1;
        names.clear();
        errno = 0;
        while (const dirent* e = ::readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
        }
        const int err = errno;
        ::closedir(d);
        errno = err;
        return err ? -1 : 0;
    }
};

FileOps* g_ops = nullptr;

}  // namespace

FileOps& posix_file_ops() {
    static PosixFileOps ops;
    return ops;
}

FileOps& file_ops() { return g_ops ? *g_ops : posix_file_ops(); }
void set_file_ops(FileOps* ops) { g_ops = ops; }

// [SECTION] Helpers

namespace {

void set_error(std::string* error, const std::string& what, const std::string& path, int err) {
    if (error) *error = what + " " + path + ": " + std::strerror(err);
}

std::string parent_dir(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

int close_keep_errno(FileOps& ops, int fd) {
    const int saved = errno;
    const int rc = ops.close(fd);
    errno = saved;
    return rc;
}

// A rename is only durable once the folder entry itself has reached the disk.
bool sync_dir(FileOps& ops, const std::string& dir, std::string* error, int* err_out) {
    const int fd = ops.open(dir.c_str(), O_RDONLY | O_DIRECTORY, 0);
    if (fd < 0) {
        *err_out = errno;
        set_error(error, "cannot open folder", dir, errno);
        return false;
    }
    if (ops.fsync(fd) != 0 && errno != EINVAL) {  // EINVAL: the filesystem cannot sync folders
        *err_out = errno;
        set_error(error, "cannot sync folder", dir, errno);
        close_keep_errno(ops, fd);
        return false;
    }
    ops.close(fd);
    return true;
}

bool write_all(FileOps& ops, int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ops.write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {  // a write that takes nothing will not take the rest either
            errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool exists(FileOps& ops, const std::string& path) {
    struct stat st {};
    return ops.lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// Renames without ever replacing `to`. Returns 0, or the errno (EEXIST when taken).
int rename_no_replace(FileOps& ops, const std::string& from, const std::string& to) {
    if (ops.rename_noreplace(from.c_str(), to.c_str()) == 0) return 0;
    if (errno != EINVAL) return errno;
    // A hard link fails on an existing name, and the data stays reachable throughout.
    if (ops.link(from.c_str(), to.c_str()) == 0) {
        if (ops.unlink(from.c_str()) != 0) return errno;
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    // Filesystems without hard links: check, then rename (nothing else writes here).
    if (exists(ops, to)) return EEXIST;
    return ops.rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

// [SECTION] Reading

FileRead read_file(const std::string& path, size_t max_bytes) {
    FileOps& ops = file_ops();
    FileRead out;
    const int fd = ops.open(path.c_str(), O_RDONLY, 0);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            out.status = FileStatus::Missing;
        } else {
            set_error(&out.error, "cannot open", path, errno);
        }
        return out;
    }
    struct stat st {};
    if (ops.fstat(fd, &st) != 0) {
        set_error(&out.error, "cannot stat", path, errno);
        close_keep_errno(ops, fd);
        return out;
    }
    if (!S_ISREG(st.st_mode)) {
        out.error = "not a regular file: " + path;
        ops.close(fd);
        return out;
    }
    if (static_cast<uint64_t>(st.st_size) > max_bytes) {
        out.status = FileStatus::TooLarge;
        out.error = path + " is larger than " + std::to_string(max_bytes) + " bytes";
        ops.close(fd);
        return out;
    }
    // The size can change under us: read to the end, but never past the cap.
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size) + 1);
    size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (bytes.size() > max_bytes) break;
            bytes.resize(std::min(bytes.size() * 2, max_bytes + 1));
        }
        const ssize_t n = ops.read(fd, bytes.data() + used, bytes.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            set_error(&out.error, "cannot read", path, errno);
            close_keep_errno(ops, fd);
            return out;
        }
        if (n == 0) break;
        used += static_cast<size_t>(n);
    }
    ops.close(fd);  // read-only: nothing a failed close could lose
    if (used > max_bytes) {
        out.status = FileStatus::TooLarge;
        out.error = path + " is larger than " + std::to_string(max_bytes) + " bytes";
        return out;
    }
    bytes.resize(used);
    out.bytes = std::move(bytes);
    out.status = FileStatus::Ok;
    return out;
}

// [SECTION] Writing

bool write_file_atomic(const std::string& path, std::span<const uint8_t> bytes, std::string* error,
                       int* sys_errno) {
    FileOps& ops = file_ops();
    if (sys_errno) *sys_errno = 0;
    auto fail = [&](int err) {
        if (sys_errno) *sys_errno = err;
        return false;
    };
    // A unique temp name: a second copy of the game can never write into ours.
    std::string temp = path + ".tmp-XXXXXX";
    const int fd = ops.mkstemp(temp.data());
    if (fd < 0) {
        const int err = errno;
        set_error(error, "cannot create a temp file beside", path, err);
        return fail(err);
    }
    // Our own temp file goes whatever fails after this; the player's file stays as it was.
    auto discard = [&](int err) {
        ops.unlink(temp.c_str());
        return fail(err);
    };

    struct stat old {};
    const mode_t mode = ops.lstat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    if (ops.fchmod(fd, mode) != 0 || !write_all(ops, fd, bytes) || ops.fsync(fd) != 0) {
        const int err = errno;
        set_error(error, "cannot write", temp, err);
        close_keep_errno(ops, fd);
        return discard(err);
    }
    if (ops.close(fd) != 0) {
        const int err = errno;
        set_error(error, "cannot close", temp, err);
        return discard(err);
    }
    if (ops.rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        set_error(error, "cannot rename over", path, err);
        return discard(err);
    }
    storage_written();  // the new content is in place; only the folder's sync may fail
    int err = 0;
    if (!sync_dir(ops, parent_dir(path), error, &err)) return fail(err);
    return true;
}

// [SECTION] Moving aside and sweeping

std::optional<std::string> move_aside(const std::string& path, int64_t unix_time, std::string* error) {
    FileOps& ops = file_ops();
    const std::string base = path + ".corrupt-" + std::to_string(unix_time);
    for (int n = 1; n <= 1000; ++n) {
        const std::string target = n == 1 ? base : base + "-" + std::to_string(n);
        const int err = rename_no_replace(ops, path, target);
        if (err == EEXIST) continue;
        if (err != 0) {
            set_error(error, "cannot move aside", path, err);
            return std::nullopt;
        }
        int sync_err = 0;
        sync_dir(ops, parent_dir(path), nullptr, &sync_err);  // the rename is done; a failed sync only delays it
        storage_written();
        return target;
    }
    if (error) *error = "no free name to move " + path + " aside";
    return std::nullopt;
}

std::optional<std::string> move_aside(const std::string& path, std::string* error) {
    return move_aside(path, static_cast<int64_t>(std::time(nullptr)), error);
}

std::vector<std::string> remove_stale_temps(const std::string& path, int64_t now_unix, int64_t min_age_seconds) {
    FileOps& ops = file_ops();
    std::vector<std::string> removed;
    const std::string dir = parent_dir(path);
    const std::string prefix = path.substr(path.find_last_of('/') + 1) + ".tmp-";
    std::vector<std::string> names;
    if (ops.list_dir(dir.c_str(), names) != 0) return removed;
    for (const std::string& name : names) {
        // Exactly what mkstemp makes from our template: the prefix and six characters.
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string full = dir + "/" + name;
        struct stat st {};
        if (ops.lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (now_unix - static_cast<int64_t>(st.st_mtime) <= min_age_seconds) continue;
        if (ops.unlink(full.c_str()) == 0) removed.push_back(full);
    }
    return removed;
}

}  // namespace qv
