// PlayServices. The sign-in answer only writes one flag; score reports are fire and forget.
// Every call to the service goes into the trace as {"ev":"games",...}.
#include "services/play_services.h"

#include "platform/core/trace.h"
#include "platform/services/games_service.h"
#include "platform/storage/prefs.h"
#include "services/build_settings.h"

namespace qv {

namespace {
// Sign-in is requested once at start-up, and both saved best scores are sent only when the
// leaderboard button is used. OpenLeaderBoard() reports and then shows the boards if the service
// is already authenticated; otherwise that press only starts another sign-in. Scores are read from
// the preferences at the moment of reporting, so a new best must be stored there before the boards
// are opened.
void trace_report(std::string_view board, int64_t score) {
    Trace& t = trace();
    if (!t.enabled()) return;
    JsonLine l = t.begin("leaderboard");
    l.str("id", board).integer("score", score);
    t.emit(l);
}

// An empty board or a negative score means "not given" and is left out of the event; a score of 0
// is still written.
void trace_games(const char* what, std::string_view board = {}, int64_t score = -1) {
    Trace& t = trace();
    if (!t.enabled()) return;
    JsonLine l = t.begin("games");
    l.str("what", what);
    if (!board.empty()) l.str("board", board);
    if (score >= 0) l.integer("score", score);
    t.emit(l);
}

// Without a preferences store the result is 0, the same as for a key that was never saved.
int32_t pref(std::string_view key) {
    Prefs* p = Prefs::current();
    return p ? p->get_int(key, 0) : 0;
}
}  // namespace

// Identifiers of this project's own boards; a published build sets its service's.
std::string_view PlayServices::leaderboard_best_drivers() { return build_settings::leaderboard_best_drivers(); }
std::string_view PlayServices::leaderboard_kings_of_flippy_car() {
    return build_settings::leaderboard_kings_of_flippy_car();
}

void PlayServices::awake() {
    Instance = this;
    GamesService& gs = GamesService::current();
    gs.set_debug_logging(true);
    // Activated in awake() so that it comes before the sign-in sent from start().
    gs.activate();
}

void PlayServices::start() { signInToGamesService(); }

void PlayServices::on_destroy() {
    // A newer instance may have taken over Instance in its own awake(); clearing it without this
    // check would drop that one.
    if (Instance == this) Instance = nullptr;
}

void PlayServices::signInToGamesService() {
    trace_games("sign_in");
    // The answer can arrive after this object is gone, so the callback goes through the Ref
    // instead of a bare this. The trace event is written either way.
    Ref<PlayServices> self(this);
    GamesService::current().authenticate(SignInPrompt::kOnce, [self](SignInStatus status) {
        // An answer for an instance that is gone has nobody to tell.
        Trace& t = trace();
        if (t.enabled()) {
            JsonLine l = t.begin("signin");
            l.boolean("ok", status == SignInStatus::kSuccess).str("status", sign_in_status_name(status));
            t.emit(l);
        }
        if (PlayServices* ps = self.get()) ps->isConnectedToGamesService = status == SignInStatus::kSuccess;
    });
}

void PlayServices::ReportHighScore() {
    GamesService& gs = GamesService::current();
    int32_t dist = pref("longestDist");
    trace_games("report", leaderboard_best_drivers(), dist);
    trace_report(leaderboard_best_drivers(), dist);
    gs.report_score(dist, leaderboard_best_drivers(), [](bool) {});
    int32_t floopy = pref("FlippyScore");
    trace_games("report", leaderboard_kings_of_flippy_car(), floopy);
    trace_report(leaderboard_kings_of_flippy_car(), floopy);
    gs.report_score(floopy, leaderboard_kings_of_flippy_car(), [](bool) {});
}

void PlayServices::OpenLeaderBoard() {
    GamesService& gs = GamesService::current();
    // Asks the service itself rather than isConnectedToGamesService, which is written here only
    // when a sign-in answer arrives.
    if (gs.is_authenticated()) {
        ReportHighScore();
        trace_games("show");
        gs.show_leaderboards();
    } else {
        signInToGamesService();
    }
}

}  // namespace qv
