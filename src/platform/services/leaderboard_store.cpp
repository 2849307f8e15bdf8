// SqliteLeaderboards. Statements are prepared per call: the boards are read when the screen
// opens and written when it is opened signed in, never per frame.
#include "platform/services/leaderboard_store.h"

#include <sqlite3.h>

#include "platform/storage/write_hook.h"

namespace qv {

namespace {

// Keeps best scores and profile values in two SQLite tables behind one connection. open() must run
// first: it tries the file and falls back to an in-memory database, and while there is no
// connection the other methods return empty or false. Each call builds a short-lived Stmt, binds
// by position, steps it, and finalizes it on leaving scope. Writes that succeed pass through
// written(), which notifies the storage hook.
struct Stmt {
    Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
    ~Stmt() { sqlite3_finalize(s); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    // The length is passed because a string_view need not end in a zero byte; SQLITE_TRANSIENT
    // makes SQLite copy the bytes, so the view need not live until the step.
    void text(int i, std::string_view v) { sqlite3_bind_text(s, i, v.data(), int(v.size()), SQLITE_TRANSIENT); }
    void integer(int i, int64_t v) { sqlite3_bind_int64(s, i, v); }
    std::string column_text(int i) const {
        // The text is fetched before its byte count, so the count matches the UTF-8 form; a NULL
        // column becomes an empty string.
        const unsigned char* t = sqlite3_column_text(s, i);
        return t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(s, i))) : std::string();
    }
    sqlite3_stmt* s = nullptr;
};

constexpr const char* kSchema =
    "PRAGMA journal_mode=WAL;"
    "CREATE TABLE IF NOT EXISTS scores(board TEXT NOT NULL, player TEXT NOT NULL, score INTEGER NOT NULL,"
    " PRIMARY KEY(board, player));"
    "CREATE TABLE IF NOT EXISTS profile(key TEXT PRIMARY KEY, value TEXT NOT NULL);";

// Rank = 1 + how many players scored more; the order among equals is by name.
constexpr const char* kRanked =
    "SELECT (SELECT COUNT(*) FROM scores b WHERE b.board=a.board AND b.score>a.score)+1, player, score"
    " FROM scores a WHERE board=?1";

}  // namespace

SqliteLeaderboards::~SqliteLeaderboards() { sqlite3_close(db_); }

bool SqliteLeaderboards::open(const std::string& path, std::string* why) {
    // Closing a null handle does nothing, so this serves both a fresh object and a repeated
    // open().
    sqlite3_close(db_);
    db_ = nullptr;
    memory_ = false;
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK &&
        setup())
        return true;
    // A failed open usually still leaves a handle, and its message must be read before the close
    // destroys it.
    if (why) *why = db_ ? sqlite3_errmsg(db_) : "cannot open";
    sqlite3_close(db_);
    db_ = nullptr;
    memory_ = true;
    sqlite3_open(":memory:", &db_);
    setup();
    return false;
}

bool SqliteLeaderboards::setup() {
    // Set before the schema runs, so the two-second wait applies to those statements too.
    sqlite3_busy_timeout(db_, 2000);
    return sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK;
}

namespace {
// A platform that keeps the folder in memory copies it out after each landed write.
bool written(bool ok) {
    if (ok) storage_written();
    return ok;
}
}  // namespace

bool SqliteLeaderboards::submit(std::string_view board, std::string_view player, int64_t score) {
    if (!db_) return false;
    // MAX keeps the higher score: with 120 stored, submitting 90 leaves 120 and still returns
    // true.
    Stmt st(db_,
            "INSERT INTO scores(board,player,score) VALUES(?1,?2,?3) ON CONFLICT(board,player)"
            " DO UPDATE SET score=MAX(score, excluded.score)");
    st.text(1, board);
    st.text(2, player);
    st.integer(3, score);
    // A failed prepare leaves st.s null; the step is then skipped and the caller gets false.
    return written(st.s && sqlite3_step(st.s) == SQLITE_DONE);
}

std::vector<BoardRow> SqliteLeaderboards::top(std::string_view board, int limit) const {
    std::vector<BoardRow> rows;
    if (!db_) return rows;
    // Scores 90, 80, 80, 70 have 0, 1, 1 and 3 higher rows, so their ranks are 1, 2, 2, 4. The
    // name order also decides which tied rows fit within the limit.
    Stmt st(db_, (std::string(kRanked) + " ORDER BY score DESC, player LIMIT ?2").c_str());
    st.text(1, board);
    st.integer(2, limit);
    while (st.s && sqlite3_step(st.s) == SQLITE_ROW)
        rows.push_back({sqlite3_column_int(st.s, 0), st.column_text(1), sqlite3_column_int64(st.s, 2)});
    return rows;
}

std::optional<BoardRow> SqliteLeaderboards::row_of(std::string_view board, std::string_view player) const {
    if (!db_) return std::nullopt;
    // The player filter applies to the outer row only; the subquery still counts the whole board,
    // so the rank is right even for a player below top()'s limit.
    Stmt st(db_, (std::string(kRanked) + " AND player=?2").c_str());
    st.text(1, board);
    st.text(2, player);
    if (st.s && sqlite3_step(st.s) == SQLITE_ROW)
        return BoardRow{sqlite3_column_int(st.s, 0), st.column_text(1), sqlite3_column_int64(st.s, 2)};
    return std::nullopt;
}

std::string SqliteLeaderboards::profile(std::string_view key) const {
    if (!db_) return {};
    Stmt st(db_, "SELECT value FROM profile WHERE key=?1");
    st.text(1, key);
    // A missing key and a stored empty value both come back as an empty string.
    if (st.s && sqlite3_step(st.s) == SQLITE_ROW) return st.column_text(0);
    return {};
}

bool SqliteLeaderboards::set_profile(std::string_view key, std::string_view value) {
    if (!db_) return false;
    Stmt st(db_, "INSERT INTO profile(key,value) VALUES(?1,?2) ON CONFLICT(key) DO UPDATE SET value=excluded.value");
    st.text(1, key);
    st.text(2, value);
    return written(st.s && sqlite3_step(st.s) == SQLITE_DONE);
}

}  // namespace qv
