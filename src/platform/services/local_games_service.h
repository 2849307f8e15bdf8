// The games service on a desktop: the player signs in by giving a name once (kept in the
// boards' store), scores go to boards kept on this computer, and the game's own screen
// shows them. The prompt and the screen are scene objects reached through GamesServiceUi.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/games_service.h"
#include "platform/services/leaderboard_store.h"

namespace qv {

class JsonWriter;
class MainThreadQueue;

struct BoardView {
    std::string id;
    std::vector<BoardRow> rows;  // the best, best first
    std::optional<BoardRow> own; // the signed-in player's row, also when not among the best
};

// The service's prompt and screen, drawn by the game.
class GamesServiceUi {
public:
    virtual ~GamesServiceUi() = default;
    // Asks for a name, starting from `suggested`; `done` gets it, or "" when dismissed.
    virtual void ask_player_name(std::string_view suggested, std::function<void(std::string)> done) = 0;
    virtual void show_boards(std::string_view player, const std::vector<BoardView>& boards) = 0;
};

class LocalGamesService final : public GamesService {
public:
    static constexpr int kRowsShown = 8;
    static constexpr size_t kMaxNameBytes = 48;

    // `boards`: the identifiers the screen shows, in order. Answers arrive at the start of
    // the next frame through `queue` (at once without one).
    LocalGamesService(LeaderboardStore& store, std::vector<std::string> boards, MainThreadQueue* queue = nullptr);

    void set_debug_logging(bool on) override { debug_logging_ = on; }
    void activate() override { activated_ = true; }
    // Signed in already: success. Otherwise the name prompt, unless the player dismissed
    // it before (then canceled, silently) or the prompt is not wanted.
    void authenticate(SignInPrompt prompt, std::function<void(SignInStatus)> done) override;
    bool is_authenticated() const override { return signed_in_; }
    // Keeps the signed-in player's best; fails signed out.
    void report_score(int64_t score, std::string_view leaderboard_id, std::function<void(bool)> done) override;
    void show_leaderboards() override;

    // Forgets the sign-in (the name stays as the next prompt's suggestion) and lets the
    // prompt show again.
    void sign_out();
    // Signs in as `name` without asking (tools, headless runs); false for an empty name.
    bool sign_in_as(std::string_view name);
    // Off: no prompt ever shows (headless runs); a sign-in then answers canceled.
    void set_interactive(bool on) { interactive_ = on; }
    void attach_ui(GamesServiceUi* ui) { ui_ = ui; }
    GamesServiceUi* ui() const { return ui_; }
    const std::string& player() const { return player_; }
    bool prompt_open() const { return asking_; }
    std::vector<BoardView> boards() const;
    void dump(JsonWriter& w) const;

    // A name as the boards keep it: trimmed, control characters dropped, cut to
    // kMaxNameBytes on a character boundary. Empty when nothing is left.
    static std::string clean_name(std::string_view typed);

private:
    void answer(const std::function<void(SignInStatus)>& done, SignInStatus s);

    LeaderboardStore& store_;
    std::vector<std::string> boards_;
    MainThreadQueue* queue_;
    GamesServiceUi* ui_ = nullptr;
    std::vector<std::function<void(SignInStatus)>> waiting_;  // sign-ins waiting on the prompt
    std::string player_;
    bool signed_in_ = false;
    bool asking_ = false;
    bool interactive_ = true;
    bool debug_logging_ = false;
    bool activated_ = false;
    int reports_ = 0;
    int screens_ = 0;
};

}  // namespace qv
