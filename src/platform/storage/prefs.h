// The preference store: key -> 32-bit integer, durable and crash-safe (SQLite in WAL mode).
// Reads go to the database, so two running copies of the game see each other's writes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace qv {

class Prefs {
public:
    Prefs() = default;
    ~Prefs();
    Prefs(const Prefs&) = delete;
    Prefs& operator=(const Prefs&) = delete;

    // The store of the running game (null before one is opened).
    static Prefs* current();
    void make_current();

    // Opens or creates the store at `path`. A file that is not a sound store is moved
    // aside (kept, never deleted) and a fresh one started. False only if nothing works.
    bool open(const std::string& path);
    // An in-memory store, for tests and --data-dir-less tools.
    bool open_in_memory();
    void close();
    bool is_open() const { return db_ != nullptr; }

    int32_t get_int(std::string_view key, int32_t def = 0) const;
    void set_int(std::string_view key, int32_t value);
    bool has_key(std::string_view key) const;
    void delete_key(std::string_view key);
    void for_each(const std::function<void(const std::string&, int32_t)>& f) const;

    // Name of the file a damaged store was moved to at the last open, if any.
    const std::string& moved_aside() const { return moved_aside_; }

private:
    bool open_file(const std::string& path, std::string& why);
    bool prepare();
    void finalize();

    sqlite3* db_ = nullptr;
    sqlite3_stmt* get_ = nullptr;
    sqlite3_stmt* set_ = nullptr;
    sqlite3_stmt* has_ = nullptr;
    sqlite3_stmt* del_ = nullptr;
    std::string moved_aside_;
};

}  // namespace qv
