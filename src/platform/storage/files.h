// Whole-file reads and crash-safe writes for the save files. Nothing here ever
// deletes or truncates a file the player had: a write replaces by rename, and a
// damaged file is moved aside under a new name. Every call to the system goes through
// FileOps, so tests can make any one of them fail or stop the process there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace qv {

// The file system calls of this layer. Each returns what its POSIX namesake does and
// sets errno the same way.
class FileOps {
public:
    virtual ~FileOps() = default;
    virtual int open(const char* path, int flags, mode_t mode) = 0;
    virtual int mkstemp(char* path_template) = 0;  // "...XXXXXX", replaced in place
    virtual ssize_t read(int fd, void* buf, size_t n) = 0;
    virtual ssize_t write(int fd, const void* buf, size_t n) = 0;
    virtual int fstat(int fd, struct stat* st) = 0;
    virtual int fchmod(int fd, mode_t mode) = 0;
    virtual int fsync(int fd) = 0;
    virtual int close(int fd) = 0;
    virtual int lstat(const char* path, struct stat* st) = 0;
    virtual int rename(const char* from, const char* to) = 0;
    // Fails with EEXIST rather than replace `to`; EINVAL where the system cannot.
    virtual int rename_noreplace(const char* from, const char* to) = 0;
    virtual int link(const char* from, const char* to) = 0;
    virtual int unlink(const char* path) = 0;
    // The names in a folder, without "." and "..": 0, or -1 with errno.
    virtual int list_dir(const char* dir, std::vector<std::string>& names) = 0;
};

// The calls as the system makes them.
FileOps& posix_file_ops();
// What this layer uses: the system's calls unless a test put others in between.
FileOps& file_ops();
// Null puts the system's calls back.
void set_file_ops(FileOps* ops);

// Missing: no such file. Error: it is there (or may be) but could not be read: a
// permission, an I/O error, not a regular file. TooLarge: more bytes than any record.
enum class FileStatus : uint8_t { Ok, Missing, TooLarge, Error };

struct FileRead {
    FileStatus status = FileStatus::Error;
    std::vector<uint8_t> bytes;  // the whole file when status is Ok
    std::string error;           // why, when status is TooLarge or Error
};

// Reads the whole regular file at `path`, refusing one larger than `max_bytes`.
FileRead read_file(const std::string& path, size_t max_bytes);

// Replaces the file at `path` with `bytes` so that a crash or power loss at any moment
// leaves either the old or the new content: temp file in the same folder, write, fsync,
// rename over the old one, fsync the folder. On failure the old file is untouched, the
// temp file is removed, `error` (if given) says why and `sys_errno` holds the errno.
bool write_file_atomic(const std::string& path, std::span<const uint8_t> bytes,
                       std::string* error = nullptr, int* sys_errno = nullptr);

// Renames `path` to "<path>.corrupt-<unix_time>" (adding "-2", "-3"... if that name is
// taken, never replacing an existing file) and returns the new path.
std::optional<std::string> move_aside(const std::string& path, int64_t unix_time,
                                      std::string* error = nullptr);
// The same, stamped with the current wall-clock time.
std::optional<std::string> move_aside(const std::string& path, std::string* error = nullptr);

// Removes the temp files "<path>.tmp-XXXXXX" that a writer killed mid-save left, when
// last changed more than `min_age_seconds` before `now_unix` (a younger one may be another
// running copy's save in progress). Returns the paths removed.
std::vector<std::string> remove_stale_temps(const std::string& path, int64_t now_unix, int64_t min_age_seconds);

}  // namespace qv
