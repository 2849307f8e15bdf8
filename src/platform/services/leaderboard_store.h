// Where leaderboards and the signed-in player are kept. The desktop keeps them in an SQLite
// file in the data folder; a network board can serve the same interface later.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace qv {

struct BoardRow {
    int rank = 0;  // 1 for the best; equal scores share a rank
    std::string name;
    int64_t score = 0;
};

class LeaderboardStore {
public:
    virtual ~LeaderboardStore() = default;
    // Keeps the player's best on the board; false when it could not be stored.
    virtual bool submit(std::string_view board, std::string_view player, int64_t score) = 0;
    // The best `limit` rows, best first.
    virtual std::vector<BoardRow> top(std::string_view board, int limit) const = 0;
    // The player's own row, if they have one on the board.
    virtual std::optional<BoardRow> row_of(std::string_view board, std::string_view player) const = 0;

    // The profile of the one player of this device: text values by key.
    virtual std::string profile(std::string_view key) const = 0;
    virtual bool set_profile(std::string_view key, std::string_view value) = 0;
};

// The boards in one SQLite file (WAL, so a second running copy waits rather than breaks).
// Every value reaches SQL as a bound parameter.
class SqliteLeaderboards final : public LeaderboardStore {
public:
    SqliteLeaderboards() = default;
    ~SqliteLeaderboards() override;
    SqliteLeaderboards(const SqliteLeaderboards&) = delete;
    SqliteLeaderboards& operator=(const SqliteLeaderboards&) = delete;

    // False with the reason when the file cannot be used; the store then works in memory.
    bool open(const std::string& path, std::string* why = nullptr);
    bool in_memory() const { return memory_; }

    bool submit(std::string_view board, std::string_view player, int64_t score) override;
    std::vector<BoardRow> top(std::string_view board, int limit) const override;
    std::optional<BoardRow> row_of(std::string_view board, std::string_view player) const override;
    std::string profile(std::string_view key) const override;
    bool set_profile(std::string_view key, std::string_view value) override;

private:
    bool setup();
    sqlite3* db_ = nullptr;
    bool memory_ = false;
};

}  // namespace qv
