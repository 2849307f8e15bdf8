// Whole-file reads and crash-safe writes for the save files. Nothing here ever
// deletes or truncates a file the player had: a write replaces by rename, and a
// damaged file is moved aside under a new name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qv {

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
// rename over the old one, fsync the folder. On failure the old file is untouched and
// `error` (if given) says why.
bool write_file_atomic(const std::string& path, std::span<const uint8_t> bytes,
                       std::string* error = nullptr);

// Renames `path` to "<path>.corrupt-<unix_time>" (adding "-2", "-3"... if that name is
// taken, never replacing an existing file) and returns the new path.
std::optional<std::string> move_aside(const std::string& path, int64_t unix_time,
                                      std::string* error = nullptr);
// The same, stamped with the current wall-clock time.
std::optional<std::string> move_aside(const std::string& path, std::string* error = nullptr);

}  // namespace qv
