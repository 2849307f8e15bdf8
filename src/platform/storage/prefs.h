// The preference store: key -> 32-bit integer, durable and crash-safe (SQLite in WAL mode).
// Reads go to the database, so two running copies of the game see each other's writes.
// Only a file that is not a database or whose pages are malformed is set aside; any other
// trouble keeps the file as it is and the game plays on from memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qv {

class Prefs {
public:
    // File: the store on disk. Copy: the file could not be opened for writing; what could
    // be read of it is in memory and nothing goes to the file until the next start.
    // Defaults: as Copy, but nothing could be read. Memory: a store made in memory.
    enum class Mode : uint8_t { Closed, File, Copy, Defaults, Memory };

    Prefs() = default;
    ~Prefs();
    Prefs(const Prefs&) = delete;
    Prefs& operator=(const Prefs&) = delete;

    // The store of the running game (null before one is opened).
    static Prefs* current();
    void make_current();

    // Opens or creates the store at `path`. A damaged one is moved aside (kept, never
    // deleted) and a fresh one started; on I/O trouble the file is left alone and the
    // store works from memory (see Mode). False only if not even memory works.
    bool open(const std::string& path);
    // An in-memory store, for tests and --data-dir-less tools.
    bool open_in_memory();
    void close();
    bool is_open() const { return db_ != nullptr; }
    Mode mode() const { return mode_; }

    int32_t get_int(std::string_view key, int32_t def = 0) const;
    // A write that fails is kept in memory, so the running game reads what it wrote, and
    // is tried again with the next write that lands.
    void set_int(std::string_view key, int32_t value);
    bool has_key(std::string_view key) const;
    void delete_key(std::string_view key);
    void for_each(const std::function<void(const std::string&, int32_t)>& f) const;

    // Name of the file a damaged store was moved to at the last open, if any.
    const std::string& moved_aside() const { return moved_aside_; }
    // Values written but not yet stored because writing failed.
    size_t unsaved() const { return unsaved_.size(); }

private:
    int open_file(const std::string& path, int flags, std::string& why);
    int quick_check();  // SQLITE_OK, SQLITE_CORRUPT for damage, or the trouble met
    bool read_copy(const std::string& path, std::vector<std::pair<std::string, int32_t>>& rows);
    bool prepare();
    void finalize();
    bool store(std::string_view key, int32_t value);
    void keep_unsaved(std::string_view key, int32_t value);
    const std::pair<std::string, int32_t>* find_unsaved(std::string_view key) const;

    sqlite3* db_ = nullptr;
    sqlite3_stmt* get_ = nullptr;
    sqlite3_stmt* set_ = nullptr;
    sqlite3_stmt* has_ = nullptr;
    sqlite3_stmt* del_ = nullptr;
    Mode mode_ = Mode::Closed;
    int sys_errno_ = 0;               // the system's errno behind the last failed open
    mutable bool refuse_writes_ = false;  // a read failed: the file gets nothing until the next start
    std::string moved_aside_;
    std::vector<std::pair<std::string, int32_t>> unsaved_;
};

}  // namespace qv
