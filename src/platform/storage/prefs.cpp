// SQLite-backed preferences. Every write is its own committed transaction. Damage (not a
// database, malformed pages) is told apart from trouble (I/O, full disk, permissions,
// locks): only damage ever moves the file.
#include "platform/storage/prefs.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <filesystem>

#include "platform/core/log.h"
#include "platform/core/trace.h"
#include "platform/storage/files.h"
#include "platform/storage/storage_status.h"
#include "platform/storage/write_hook.h"

namespace qv {

namespace {
// Points to a store owned elsewhere. The destructor clears it only when it still names the dying
// store, so one made current later keeps its place.
Prefs* g_current = nullptr;

// The key is parameter 1 in each prepared statement that takes one. The length is passed because a
// string_view need not end in a zero byte, and SQLITE_TRANSIENT makes SQLite copy the bytes, so
// the caller's buffer may go away after the call.
void bind_key(sqlite3_stmt* s, std::string_view key) {
    sqlite3_bind_text(s, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
}

// Takes plain and extended codes alike, since the low byte of an extended code is its primary
// code: SQLITE_CORRUPT_INDEX is 779, and 779 & 0xff is 11, SQLITE_CORRUPT.
bool is_damage(int rc) { return (rc & 0xff) == SQLITE_NOTADB || (rc & 0xff) == SQLITE_CORRUPT; }

// "file:" URI of a path, for opening with URI parameters.
std::string file_uri(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file:";
    for (unsigned char c : path) {
        // Other bytes are escaped, or a '?' in a folder name would start the URI parameters and a
        // '#' would end the path. A space, 0x20, becomes %20. The bytes are read as unsigned so
        // that UTF-8 ones stay valid for isalnum and as indexes into hex.
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Moves the damaged store's -wal and -shm after it, never over an existing name.
void move_companions(const std::string& path, const std::string& aside) {
    // SQLite finds a journal by the database's name plus the suffix, so the moved set still
    // belongs together and the fresh database does not start beside an old journal. A rename that
    // fails is passed over.
    for (const char* sfx : {"-wal", "-shm"}) {
        std::error_code ec;
        if (std::filesystem::exists(path + sfx, ec) && !std::filesystem::exists(aside + sfx, ec))
            std::filesystem::rename(path + sfx, aside + sfx, ec);
    }
}
}  // namespace

Prefs::~Prefs() {
    close();
    if (g_current == this) g_current = nullptr;
}

Prefs* Prefs::current() { return g_current; }
void Prefs::make_current() { g_current = this; }

// Expects db_ to be closed, for the handle is overwritten. On failure everything is closed again,
// `why` holds the reason and the SQLite code is returned; on success the caller still has to set
// mode_.
int Prefs::open_file(const std::string& path, int flags, std::string& why) {
    int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    auto fail = [&](int code, const char* what) {
        // The message and errno belong to the handle, so both are taken before close() drops it.
        // SQLite leaves a handle even after most failed opens; it is null when there was no memory
        // for one.
        why = what ? what : db_ ? sqlite3_errmsg(db_) : "cannot open";
        sys_errno_ = db_ ? sqlite3_system_errno(db_) : 0;
        close();
        return code;
    };
    if (rc != SQLITE_OK) return fail(db_ ? sqlite3_extended_errcode(db_) : rc, nullptr);
    sqlite3_extended_result_codes(db_, 1);
    // Waits up to 2000 ms for another process's lock before giving SQLITE_BUSY. It comes before
    // the setup statements because those may need locks too.
    sqlite3_busy_timeout(db_, 2000);
    // Opening alone does not read the file, so a file that is no database first shows here. WAL
    // lets others read during a write, and FULL syncs the log at each commit, so a finished write
    // outlasts a power cut.
    const char* setup =
        "PRAGMA journal_mode=WAL;"
        "PRAGMA synchronous=FULL;"
        "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) WITHOUT ROWID;";
    if (sqlite3_exec(db_, setup, nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(sqlite3_extended_errcode(db_), nullptr);
    // Findings of the check come as rows, not as an SQLite error, so sqlite3_errmsg would have
    // nothing to say about them and damage gets a text of its own.
    const int check = quick_check();
    if (check != SQLITE_OK) return fail(check, check == SQLITE_CORRUPT ? "integrity check failed" : nullptr);
    if (!prepare()) return fail(sqlite3_extended_errcode(db_), nullptr);
    return SQLITE_OK;
}

// A sound database gives the single row "ok" and leaves the verdict at SQLITE_OK. Any other
// finding counts as damage unless it names a code that is not.
int Prefs::quick_check() {
    sqlite3_stmt* chk = nullptr;
    int rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check;", -1, &chk, nullptr);
    if (rc != SQLITE_OK) return sqlite3_extended_errcode(db_);
    int verdict = SQLITE_OK;
    while ((rc = sqlite3_step(chk)) == SQLITE_ROW) {
        const std::string_view row(reinterpret_cast<const char*>(sqlite3_column_text(chk, 0)));
        if (row == "ok") continue;
        // The check reports a page it could not fetch as a finding; the reason is the code
        // given, and only a damaged page is damage.
        const size_t at = row.find("error code=");
        if (at != std::string_view::npos) {
            // The searched text is 11 characters long, so at + 11 is where the number starts.
            // "error code=10" gives 10, SQLITE_IOERR, which ends the check as trouble; 11 falls
            // through to damage. Text without a number gives 0 and is taken as an I/O error.
            const int code = std::atoi(std::string(row.substr(at + 11)).c_str());
            if (!is_damage(code)) {
                verdict = code ? code : SQLITE_IOERR;
                break;
            }
        }
        verdict = SQLITE_CORRUPT;
    }
    // After the break above rc is still SQLITE_ROW, so that verdict stands. A step that failed
    // outright replaces whatever the rows said.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) verdict = sqlite3_extended_errcode(db_);
    sqlite3_finalize(chk);
    return verdict;
}

// Uses a connection of its own and leaves db_ alone. True means the whole table was read; a
// partial read is thrown away, so the caller never gets half the values.
bool Prefs::read_copy(const std::string& path, std::vector<std::pair<std::string, int32_t>>& rows) {
    // Read-only first (sees the journal); then as an unchanging file, which needs no lock
    // and no -shm, for a folder where not even those can be made.
    const std::pair<std::string, int> tries[] = {
        {path, SQLITE_OPEN_READONLY},
        {file_uri(path) + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI},
    };
    for (const auto& [name, flags] : tries) {
        sqlite3* db = nullptr;
        sqlite3_stmt* s = nullptr;
        // Drops rows the first try collected before failing, or the second would add them twice.
        rows.clear();
        bool ok = sqlite3_open_v2(name.c_str(), &db, flags, nullptr) == SQLITE_OK &&
                  sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &s, nullptr) == SQLITE_OK;
        int rc = SQLITE_ROW;
        while (ok && (rc = sqlite3_step(s)) == SQLITE_ROW)
            rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), int32_t(sqlite3_column_int64(s, 1)));
        ok = ok && rc == SQLITE_DONE;
        // Both calls accept null, so this cleans up after a failure at any step. The statement
        // goes first because sqlite3_close refuses while one is left.
        sqlite3_finalize(s);
        sqlite3_close(db);
        if (ok) return true;
    }
    rows.clear();
    return false;
}

// Tries the file, then a fresh file if the old one was damaged and could be moved, then memory.
// mode_ tells the caller which one it got.
bool Prefs::open(const std::string& path) {
    close();
    moved_aside_.clear();
    // Values kept for the store opened before must not be retried into this one.
    unsaved_.clear();
    refuse_writes_ = false;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    std::string why;
    int rc = open_file(path, flags, why);
    if (rc == SQLITE_OK) {
        mode_ = Mode::File;
        return true;
    }
    if (is_damage(rc)) {
        // Keep the damaged store and its journal beside it, then start again.
        std::string err;
        // The failed open_file() has already closed its handle, so nothing here holds the file
        // while it is renamed.
        std::optional<std::string> aside = move_aside(path, &err);
        if (aside) {
            move_companions(path, *aside);
            moved_aside_ = *aside;
            debug_log("Preference store %s was damaged (%s); kept as %s, starting a new one", path.c_str(),
                      why.c_str(), aside->c_str());
            // rc now speaks for the new file. If that one fails from trouble, the code below
            // treats it as trouble, though the first failure was damage.
            rc = open_file(path, flags, why);
            if (rc == SQLITE_OK) {
                mode_ = Mode::File;
                return true;
            }
        } else {
            debug_log("Preference store %s is damaged (%s) and could not be moved aside: %s", path.c_str(),
                      why.c_str(), err.c_str());
        }
    }
    // Trouble, not damage: the file stays as it is, and nothing is written over it until
    // the next start, which may find the disk well again.
    std::vector<std::pair<std::string, int32_t>> rows;
    const bool read = !is_damage(rc) && read_copy(path, rows);
    std::string mem_why;
    // A separate reason string keeps `why` for the log. A successful open leaves sys_errno_ as it
    // was, so the report at the end still describes the file's failure.
    if (open_file(":memory:", flags, mem_why) != SQLITE_OK) {
        debug_log("Preference store %s cannot be opened (%s), nor one in memory (%s)", path.c_str(), why.c_str(),
                  mem_why.c_str());
        return false;
    }
    // Goes through store() rather than set_int(), so copied values are neither traced nor reported
    // as writes.
    for (const auto& [k, v] : rows) store(k, v);
    mode_ = read ? Mode::Copy : Mode::Defaults;
    if (read)
        debug_log("Preference store %s cannot be written (%s); kept as it is, playing on with the %zu values "
                  "read from it, nothing is stored until the next start", path.c_str(), why.c_str(), rows.size());
    else
        debug_log("Preference store %s cannot be opened (%s); kept as it is, playing on with the defaults, "
                  "nothing is stored until the next start", path.c_str(), why.c_str());
    storage_write_failed(storage_fault_of_sqlite(rc, sys_errno_), "the preference store cannot be opened for writing");
    return true;
}

bool Prefs::open_in_memory() {
    close();
    unsaved_.clear();
    refuse_writes_ = false;
    std::string why;
    if (open_file(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, why) != SQLITE_OK) return false;
    mode_ = Mode::Memory;
    return true;
}

// Stops at the first failure, so the handle's error code belongs to that statement; those already
// made are finalized by close() in open_file().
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

// Statements go before the connection, which sqlite3_close would otherwise refuse to close. Can be
// called twice or on a store never opened. Unsaved values stay until the next open.
void Prefs::close() {
    finalize();
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    mode_ = Mode::Closed;
}

// The pointer holds only until unsaved_ next changes.
const std::pair<std::string, int32_t>* Prefs::find_unsaved(std::string_view key) const {
    for (const auto& kv : unsaved_)
        if (kv.first == key) return &kv;
    return nullptr;
}

int32_t Prefs::get_int(std::string_view key, int32_t def) const {
    if (!db_) return def;
    // An unsaved value is newer than the one in the database, so it wins.
    if (const auto* kv = find_unsaved(key)) return kv->second;
    bind_key(get_, key);
    int32_t v = def;
    const int rc = sqlite3_step(get_);
    if (rc == SQLITE_ROW) v = int32_t(sqlite3_column_int64(get_, 0));
    // The column had to be read before this. The reset also ends the read, so later calls see what
    // another process has written since.
    sqlite3_reset(get_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        // The default stands in for a value we could not see: writing on from it could put a
        // smaller best over the real one, so the file gets nothing more until the next start.
        debug_log("Preference %.*s could not be read (%s); reading the default, and nothing more is stored "
                  "until the next start", int(key.size()), key.data(), sqlite3_errmsg(db_));
        if (!refuse_writes_) {
            refuse_writes_ = true;
            storage_write_failed(StorageFault::Other, "the preference store could not be read");
        }
    }
    return v;
}

// No transaction is open, so SQLITE_DONE means the value is committed. Resetting after a failed
// step repeats its error code, which is why set_int() can still read it from the handle.
bool Prefs::store(std::string_view key, int32_t value) {
    bind_key(set_, key);
    sqlite3_bind_int64(set_, 2, value);
    const int rc = sqlite3_step(set_);
    sqlite3_reset(set_);
    return rc == SQLITE_DONE;
}

// Keeps one entry a key, the latest value, so the order of later retries does not matter.
void Prefs::keep_unsaved(std::string_view key, int32_t value) {
    for (auto& kv : unsaved_) {
        if (kv.first == key) {
            kv.second = value;
            return;
        }
    }
    unsaved_.emplace_back(std::string(key), value);
}

void Prefs::set_int(std::string_view key, int32_t value) {
    if (!db_) return;
    if (refuse_writes_) {
        keep_unsaved(key, value);
        return;
    }
    if (!store(key, value)) {
        const int rc = sqlite3_extended_errcode(db_);
        debug_log("Preference %.*s not stored: %s", int(key.size()), key.data(), sqlite3_errmsg(db_));
        keep_unsaved(key, value);
        storage_write_failed(storage_fault_of_sqlite(rc, sqlite3_system_errno(db_)), "a preference could not be stored");
        return;
    }
    // Must come before the retry below. If 50 failed and was kept, and 70 has just landed,
    // retrying 50 would put the old value back.
    std::erase_if(unsaved_, [&](const auto& kv) { return kv.first == key; });
    // In the other modes the write reached only memory, so it must not end a fault or count as
    // durable. Retried values that fail again stay in unsaved_ for the next write.
    if (mode_ == Mode::File) {
        storage_write_ok();
        // What failed before goes in now that writes land again.
        std::erase_if(unsaved_, [&](const auto& kv) { return store(kv.first, kv.second); });
        storage_written();
    }
    Trace& t = trace();
    if (t.enabled()) {
        JsonLine l = t.begin("pref");
        l.str("key", key).integer("value", value);
        t.emit(l);
    }
}

bool Prefs::has_key(std::string_view key) const {
    if (!db_) return false;
    if (find_unsaved(key)) return true;
    bind_key(has_, key);
    bool r = sqlite3_step(has_) == SQLITE_ROW;
    sqlite3_reset(has_);
    return r;
}

void Prefs::delete_key(std::string_view key) {
    if (!db_) return;
    // Otherwise a later retry would bring the deleted key back.
    std::erase_if(unsaved_, [&](const auto& kv) { return kv.first == key; });
    bind_key(del_, key);
    int rc = sqlite3_step(del_);
    sqlite3_reset(del_);
    if (rc == SQLITE_DONE) storage_written();
}

// Gives each key once: stored ones in key order, then the unsaved ones. It prepares its own
// statement, so f may read through get_int() or has_key() during the walk.
void Prefs::for_each(const std::function<void(const std::string&, int32_t)>& f) const {
    if (!db_) return;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT key, value FROM prefs ORDER BY key", -1, &s, nullptr) != SQLITE_OK) return;
    while (sqlite3_step(s) == SQLITE_ROW) {
        const char* k = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        if (!find_unsaved(k)) f(k, int32_t(sqlite3_column_int64(s, 1)));
    }
    sqlite3_finalize(s);
    // f must not write or delete here, since that can change unsaved_ while it is being walked.
    for (const auto& [k, v] : unsaved_) f(k, v);
}

}  // namespace qv
