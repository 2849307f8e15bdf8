// POSIX file helpers for the save files (see files.h). Every path here either leaves
// the old file as it was or replaces it whole; nothing unlinks a file of the player's.
#include "platform/storage/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/storage/write_hook.h"

namespace qv {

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

int close_keep_errno(int fd) {
    const int saved = errno;
    const int rc = ::close(fd);
    errno = saved;
    return rc;
}

// A rename is only durable once the folder entry itself has reached the disk.
bool sync_dir(const std::string& dir, std::string* error) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        set_error(error, "cannot open folder", dir, errno);
        return false;
    }
    if (::fsync(fd) != 0 && errno != EINVAL) {  // EINVAL: the filesystem cannot sync folders
        set_error(error, "cannot sync folder", dir, errno);
        close_keep_errno(fd);
        return false;
    }
    ::close(fd);
    return true;
}

bool write_all(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// Renames without ever replacing `to`. Returns 0, or the errno (EEXIST when taken).
int rename_no_replace(const std::string& from, const std::string& to) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
#endif
    // A hard link fails on an existing name, and the data stays reachable throughout.
    if (::link(from.c_str(), to.c_str()) == 0) {
        if (::unlink(from.c_str()) != 0) return errno;
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    // Filesystems without hard links: check, then rename (nothing else writes here).
    if (exists(to)) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

FileRead read_file(const std::string& path, size_t max_bytes) {
    FileRead out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            out.status = FileStatus::Missing;
        } else {
            set_error(&out.error, "cannot open", path, errno);
        }
        return out;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        out.error = "not a regular file: " + path;
        ::close(fd);
        return out;
    }
    if (static_cast<uint64_t>(st.st_size) > max_bytes) {
        out.status = FileStatus::TooLarge;
        out.error = path + " is larger than " + std::to_string(max_bytes) + " bytes";
        ::close(fd);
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
        const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            set_error(&out.error, "cannot read", path, errno);
            ::close(fd);
            return out;
        }
        if (n == 0) break;
        used += static_cast<size_t>(n);
    }
    ::close(fd);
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

bool write_file_atomic(const std::string& path, std::span<const uint8_t> bytes, std::string* error) {
    // A unique temp name: a second copy of the game can never write into ours.
    std::string temp = path + ".tmp-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        set_error(error, "cannot create a temp file beside", path, errno);
        return false;
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);

    struct stat old {};
    const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    bool ok = ::fchmod(fd, mode) == 0 && write_all(fd, bytes) && ::fsync(fd) == 0;
    if (!ok) {
        set_error(error, "cannot write", temp, errno);
        close_keep_errno(fd);
        ::unlink(temp.c_str());
        return false;
    }
    if (::close(fd) != 0) {
        set_error(error, "cannot close", temp, errno);
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        set_error(error, "cannot rename over", path, errno);
        ::unlink(temp.c_str());
        return false;
    }
    if (!sync_dir(parent_dir(path), error)) return false;
    storage_written();
    return true;
}

std::optional<std::string> move_aside(const std::string& path, int64_t unix_time, std::string* error) {
    const std::string base = path + ".corrupt-" + std::to_string(unix_time);
    for (int n = 1; n <= 1000; ++n) {
        const std::string target = n == 1 ? base : base + "-" + std::to_string(n);
        const int err = rename_no_replace(path, target);
        if (err == EEXIST) continue;
        if (err != 0) {
            set_error(error, "cannot move aside", path, err);
            return std::nullopt;
        }
        sync_dir(parent_dir(path), nullptr);  // the rename is done; a failed sync only delays it
        storage_written();
        return target;
    }
    if (error) *error = "no free name to move " + path + " aside";
    return std::nullopt;
}

std::optional<std::string> move_aside(const std::string& path, std::string* error) {
    return move_aside(path, static_cast<int64_t>(std::time(nullptr)), error);
}

}  // namespace qv
