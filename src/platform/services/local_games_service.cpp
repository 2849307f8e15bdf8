// LocalGamesService. The profile keeps "name", "signed_in" ("1") and "prompt_dismissed"
// ("1"); a sign-in survives restarts, as a games service's would.
#include "platform/services/local_games_service.h"

#include "platform/core/json.h"
#include "platform/core/log.h"
#include "platform/services/main_thread_queue.h"

namespace qv {

// Runs sign-in over a profile store, an optional queue and an attached UI. authenticate() settles
// a request directly when it can; otherwise it opens one name prompt, and requests made meanwhile
// join a list that the prompt's answer empties. The player name and signed-in flag live in memory
// and are mirrored to the profile; score reports and board views depend on them. Store, queue and
// UI are borrowed, and the prompt callback captures this object, so all of them must outlive their
// use.
LocalGamesService::LocalGamesService(LeaderboardStore& store, std::vector<std::string> boards, MainThreadQueue* queue)
    : store_(store), boards_(std::move(boards)), queue_(queue) {
    player_ = store_.profile("name");
    // A stored flag without a name does not count as signed in, since scores are keyed by player.
    signed_in_ = store_.profile("signed_in") == "1" && !player_.empty();
}

void LocalGamesService::answer(const std::function<void(SignInStatus)>& done, SignInStatus s) {
    if (!done) return;
    if (queue_)
        queue_->post([done, s] { done(s); });
    else
        done(s);
}

void LocalGamesService::authenticate(SignInPrompt prompt, std::function<void(SignInStatus)> done) {
    if (signed_in_) return answer(done, SignInStatus::kSuccess);
    // Tested before the silent case, so even a silent request made while the prompt is open waits
    // for its answer.
    if (asking_) {
        waiting_.push_back(std::move(done));
        return;
    }
    if (prompt == SignInPrompt::kSilent || !interactive_ || store_.profile("prompt_dismissed") == "1")
        return answer(done, SignInStatus::kCanceled);
    if (!ui_) return answer(done, SignInStatus::kNotAvailable);
    // The flag and the list are set before the UI call, so a UI that answers inside
    // ask_player_name still finds this request waiting.
    asking_ = true;
    waiting_.push_back(std::move(done));
    ui_->ask_player_name(player_, [this](std::string typed) {
        // Cleared before any answer goes out, so a callback that calls authenticate() again is
        // treated as a new request.
        asking_ = false;
        std::string name = clean_name(typed);
        SignInStatus s = SignInStatus::kCanceled;
        // Input that cleans to nothing, such as three spaces, counts as a dismissal too.
        if (name.empty()) {
            store_.set_profile("prompt_dismissed", "1");
        } else {
            sign_in_as(name);
            s = SignInStatus::kSuccess;
        }
        // The list is swapped out first because, without a queue, callbacks run inside the loop
        // and may call authenticate(), which can append to waiting_ and invalidate iterators.
        std::vector<std::function<void(SignInStatus)>> waiting;
        waiting.swap(waiting_);
        for (auto& d : waiting) answer(d, s);
    });
}

bool LocalGamesService::sign_in_as(std::string_view typed) {
    std::string name = clean_name(typed);
    if (name.empty()) return false;
    player_ = name;
    signed_in_ = true;
    store_.set_profile("name", name);
    store_.set_profile("signed_in", "1");
    return true;
}

void LocalGamesService::sign_out() {
    signed_in_ = false;
    store_.set_profile("signed_in", "0");
    store_.set_profile("prompt_dismissed", "0");
}

void LocalGamesService::report_score(int64_t score, std::string_view id, std::function<void(bool)> done) {
    // When signed out the store is not touched and ok is false, yet the report is still counted.
    bool ok = signed_in_ && store_.submit(id, player_, score);
    ++reports_;
    if (!done) return;
    if (queue_)
        queue_->post([done, ok] { done(ok); });
    else
        done(ok);
}

std::vector<BoardView> LocalGamesService::boards() const {
    std::vector<BoardView> out;
    for (const std::string& id : boards_) {
        BoardView v;
        v.id = id;
        v.rows = store_.top(id, kRowsShown);
        if (signed_in_) v.own = store_.row_of(id, player_);
        out.push_back(std::move(v));
    }
    return out;
}

void LocalGamesService::show_leaderboards() {
    ++screens_;
    if (!ui_) {
        debug_log("Games service: no leaderboard screen to show");
        return;
    }
    ui_->show_boards(signed_in_ ? player_ : std::string(), boards());
}

std::string LocalGamesService::clean_name(std::string_view typed) {
    std::string out;
    // Read as unsigned, UTF-8 bytes from 0x80 up pass the test; as negative signed values they
    // would be dropped.
    for (unsigned char c : typed)
        if (c >= 0x20 && c != 0x7F) out.push_back(char(c));
    size_t a = out.find_first_not_of(' '), b = out.find_last_not_of(' ');
    out = a == std::string::npos ? std::string() : out.substr(a, b - a + 1);
    if (out.size() > kMaxNameBytes) {
        // The cut moves back while it would split a UTF-8 character: with a two-byte one at
        // offsets 47 and 48, it goes from 48 to 47 and the character is dropped whole.
        size_t cut = kMaxNameBytes;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    return out;
}

void LocalGamesService::dump(JsonWriter& w) const {
    w.begin_object();
    w.key("kind").value("local");
    w.key("signedIn").value(signed_in_);
    w.key("player").value(player_);
    w.key("promptOpen").value(asking_);
    w.key("reports").value(reports_);
    w.key("screens").value(screens_);
    w.key("boards").begin_object();
    // This queries the store afresh, with at most kRowsShown rows a board; the player's own row is
    // not written separately.
    for (const BoardView& b : boards()) {
        w.key(b.id).begin_array();
        for (const BoardRow& r : b.rows) {
            w.begin_object();
            w.key("rank").value(r.rank).key("name").value(r.name).key("score").value(r.score);
            w.end_object();
        }
        w.end_array();
    }
    w.end_object();
    w.end_object();
}

}  // namespace qv
