// SQLite-backed preferences. Every write is its own committed transaction.
#include "platform/storage/prefs.h"

#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "platform/core/log.h"
#include "platform/core/trace.h"
#include "platform/storage/write_hook.h"

namespace qv {

namespace {
Prefs* g_current = nullptr;

void bind_key(sqlite3_stmt* s, std::string_view key) {
    sqlite3_bind_text(s, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
}
}  // namespace

Prefs::~Prefs() {
    close();
    if (g_current == this) g_current = nullptr;
}

Prefs* Prefs::current() { return g_current; }
void Prefs::make_current() { g_current = this; }

bool Prefs::open_file(const std::string& path, std::string& why) {
    int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        why = db_ ? sqlite3_errmsg(db_) : "cannot open";
        close();
        return false;
    }
    sqlite3_busy_timeout(db_, 2000);
    const char* setup =
        "PRAGMA journal_mode=WAL;"
        "PRAGMA synchronous=FULL;"
        "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) WITHOUT ROWID;";
    char* err = nullptr;
    if (sqlite3_exec(db_, setup, nullptr, nullptr, &err) != SQLITE_OK) {
        why = err ? err : "set-up failed";
        sqlite3_free(err);
        close();
        return false;
    }
    sqlite3_stmt* chk = nullptr;
    bool ok = sqlite3_prepare_v2(db_, "PRAGMA quick_check;", -1, &chk, nullptr) == SQLITE_OK &&
              sqlite3_step(chk) == SQLITE_ROW &&
              std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(chk, 0))) == "ok";
    sqlite3_finalize(chk);
    if (!ok) {
        why = "integrity check failed";
        close();
        return false;
    }
    if (!prepare()) {
        why = sqlite3_errmsg(db_);
        close();
        return false;
    }
    return true;
}

bool Prefs::open(const std::string& path) {
    close();
    moved_aside_.clear();
    std::string why;
    if (open_file(path, why)) return true;
    // Keep the damaged store and its journal beside it, then start again.
    std::string aside = path + ".corrupt-" + std::to_string(long(std::time(nullptr)));
    std::error_code ec;
    std::filesystem::rename(path, aside, ec);
    if (ec) {
        debug_log("Preference store %s cannot be opened (%s) nor moved aside", path.c_str(), why.c_str());
        return false;
    }
    for (const char* sfx : {"-wal", "-shm"}) {
        std::error_code e2;
        if (std::filesystem::exists(path + sfx)) std::filesystem::rename(path + sfx, aside + sfx, e2);
    }
    moved_aside_ = aside;
    debug_log("Preference store %s was damaged (%s); kept as %s, starting a new one", path.c_str(),
              why.c_str(), aside.c_str());
    return open_file(path, why);
}

bool Prefs::open_in_memory() {
    close();
    std::string why;
    return open_file(":memory:", why);
}

bool Prefs::prepare() {
    return sqlite3_prepare_v2(db_, "SELECT value FROM prefs WHERE key=?1", -1, &get_, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(db_, "INSERT INTO prefs(key,value) VALUES(?1,?2) ON CONFLICT(key) DO UPDATE SET value=excluded.value",
                              -1, &set_, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(db_, "SELECT 1 FROM prefs WHERE key=?1", -1, &has_, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(db_, "DELETE FROM prefs WHERE key=?1", -1, &del_, nullptr) == SQLITE_OK;
}

void Prefs::finalize() {
    for (sqlite3_stmt** s : {&get_, &set_, &has_, &del_}) {
        sqlite3_finalize(*s);
        *s = nullptr;
    }
}

void Prefs::close() {
    finalize();
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

int32_t Prefs::get_int(std::string_view key, int32_t def) const {
    if (!db_) return def;
    bind_key(get_, key);
    int32_t v = def;
    if (sqlite3_step(get_) == SQLITE_ROW) v = int32_t(sqlite3_column_int64(get_, 0));
    sqlite3_reset(get_);
    return v;
}

void Prefs::set_int(std::string_view key, int32_t value) {
    if (!db_) return;
    bind_key(set_, key);
    sqlite3_bind_int64(set_, 2, value);
    int rc = sqlite3_step(set_);
    sqlite3_reset(set_);
    if (rc != SQLITE_DONE) {
        debug_log("Preference %.*s not stored: %s", int(key.size()), key.data(), sqlite3_errmsg(db_));
        return;
    }
    storage_written();
    Trace& t = trace();
    if (t.enabled()) {
        JsonLine l = t.begin("pref");
        l.str("key", key).integer("value", value);
        t.emit(l);
    }
}

bool Prefs::has_key(std::string_view key) const {
    if (!db_) return false;
    bind_key(has_, key);
    bool r = sqlite3_step(has_) == SQLITE_ROW;
    sqlite3_reset(has_);
    return r;
}

void Prefs::delete_key(std::string_view key) {
    if (!db_) return;
    bind_key(del_, key);
    int rc = sqlite3_step(del_);
    sqlite3_reset(del_);
    if (rc == SQLITE_DONE) storage_written();
}

void Prefs::for_each(const std::function<void(const std::string&, int32_t)>& f) const {
    if (!db_) return;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT key, value FROM prefs ORDER BY key", -1, &s, nullptr) != SQLITE_OK) return;
    while (sqlite3_step(s) == SQLITE_ROW)
        f(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), int32_t(sqlite3_column_int64(s, 1)));
    sqlite3_finalize(s);
}

}  // namespace qv
