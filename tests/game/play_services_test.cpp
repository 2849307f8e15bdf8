// PlayServices against a scripted games service: sign-in at the first frame, the
// leaderboard button signed in and out, and answers that outlive the instance.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/services/games_service.h"
#include "platform/storage/prefs.h"
#include "services/play_services.h"

namespace qv {
namespace {

// Keeps sign-in answers until the test gives them; logs every call in order.
class ScriptedGames final : public GamesService {
public:
    // Calls are logged as plain text, so a test can compare the whole sequence, order included,
    // with one vector.
    void set_debug_logging(bool on) override { calls.push_back(on ? "debug on" : "debug off"); }
    void activate() override { calls.push_back("activate"); }
    // The callback is only stored, which lets a test look at the state between the request and its
    // answer.
    void authenticate(SignInPrompt prompt, std::function<void(SignInStatus)> done) override {
        calls.push_back(prompt == SignInPrompt::kOnce ? "sign in (prompt once)" : "sign in (silent)");
        pending.push_back(std::move(done));
    }
    bool is_authenticated() const override { return signed_in; }
    // Answers at once and with failure, so the leaderboard tests also show that the boards open
    // without a successful report.
    void report_score(int64_t score, std::string_view id, std::function<void(bool)> done) override {
        calls.push_back("report " + std::string(id) + " " + std::to_string(score));
        if (done) done(false);  // a failed report is ignored
    }
    void show_leaderboards() override { calls.push_back("show"); }

    // The list is moved out before the callbacks run, so one that signs in again adds to a fresh
    // `pending` and not to the list being walked. The `clear` gives the moved-from vector a known
    // state.
    void answer(SignInStatus s) {
        auto fns = std::move(pending);
        pending.clear();
        for (auto& f : fns) f(s);
    }

    // Set by the tests alone; `answer` leaves it as it is, so a successful answer does not by
    // itself make `is_authenticated` true.
    bool signed_in = false;
    std::vector<std::string> calls;
    std::vector<std::function<void(SignInStatus)>> pending;
};

class PlayServicesTest : public ::testing::Test {
protected:
    // Preferences and service must be in place before `make`, whose first frame already calls the
    // service.
    void SetUp() override {
        ASSERT_TRUE(prefs.open_in_memory());
        prefs.make_current();
        GamesService::install(&games);
    }
    // Components go first, while the service is still installed; then the global pointer to
    // `games` is dropped before the fixture dies.
    void TearDown() override {
        engine.world().destroy_all();
        GamesService::install(nullptr);
    }
    // Steps one frame, so the start-up calls are already logged when this returns.
    PlayServices& make() {
        auto& ps = engine.world().create("PlayServices").add_component<PlayServices>();
        engine.step_frame(1.0 / 60);
        return ps;
    }
    // Must build the same text as `ScriptedGames::report_score`, since the two are compared as
    // strings.
    std::string report(std::string_view board, int score) {
        return "report " + std::string(board) + " " + std::to_string(score);
    }

    // Members are destroyed in reverse order, so the engine goes before the service and
    // preferences its components use.
    Prefs prefs;
    ScriptedGames games;
    Engine engine;
};

TEST_F(PlayServicesTest, StartsTheServiceThenSignsInAtTheFirstFrameAndMirrorsTheLatestAnswer) {
    PlayServices& ps = make();
    EXPECT_EQ(PlayServices::Instance, &ps);
    EXPECT_EQ(games.calls, (std::vector<std::string>{"debug on", "activate", "sign in (prompt once)"}));
    EXPECT_FALSE(ps.isConnectedToGamesService) << "the answer has not come yet";
    games.answer(SignInStatus::kSuccess);
    EXPECT_TRUE(ps.isConnectedToGamesService);
    // A second sign-in that is cancelled must undo the earlier success, so the flag follows the
    // latest answer.
    ps.signInToGamesService();
    games.answer(SignInStatus::kCanceled);
    EXPECT_FALSE(ps.isConnectedToGamesService);
}

TEST_F(PlayServicesTest, LeaderboardButtonSignedOutOnlySignsIn) {
    PlayServices& ps = make();
    games.calls.clear();
    // A stored best gives the button something to report, so a report sent while signed out would
    // show in the log.
    prefs.set_int("FlippyScore", 40);
    ps.OpenLeaderBoard();
    EXPECT_EQ(games.calls, (std::vector<std::string>{"sign in (prompt once)"}));
}

TEST_F(PlayServicesTest, LeaderboardButtonSignedInReportsBothBestsThenShowsTheBoards) {
    PlayServices& ps = make();
    games.calls.clear();
    games.signed_in = true;
    struct Case {
        const char* what;
        int dist, floopy;  // -1: never written
    };
    // The order of the cases matters: the first needs `FlippyScore` unwritten, and the second
    // writes it.
    for (Case c : {Case{"a player who never played Floopy reports 0", 12, -1}, Case{"both bests", 57, 230}}) {
        SCOPED_TRACE(c.what);
        games.calls.clear();
        prefs.set_int("longestDist", c.dist);
        if (c.floopy >= 0) prefs.set_int("FlippyScore", c.floopy);
        ps.OpenLeaderBoard();
        EXPECT_EQ(games.calls,
                  (std::vector<std::string>{report(PlayServices::leaderboard_best_drivers(), c.dist),
                                            report(PlayServices::leaderboard_kings_of_flippy_car(),
                                                   c.floopy < 0 ? 0 : c.floopy),
                                            "show"}));
    }
    // With equal ids, the comparisons above would pass even if both scores went to one board.
    EXPECT_NE(PlayServices::leaderboard_best_drivers(), PlayServices::leaderboard_kings_of_flippy_car());
}

TEST_F(PlayServicesTest, SignInAnswerAfterTheInstanceIsGoneIsDropped) {
    PlayServices& ps = make();
    engine.world().destroy(ps.game_object());
    // Destruction is completed by the frame, after which `Instance` must be null.
    engine.step_frame(1.0 / 60);
    EXPECT_EQ(PlayServices::Instance, nullptr);
    // Takes the old callback out, so that only it is answered below and the new instance's own
    // sign-in stays pending.
    auto old_answer = std::move(games.pending);
    games.pending.clear();
    PlayServices& next = make();  // may reuse the slot of the old one
    for (auto& f : old_answer) f(SignInStatus::kSuccess);
    EXPECT_FALSE(next.isConnectedToGamesService) << "the old sign-in answered the new instance";
}

TEST(NoGamesServiceTest, HasNoServiceBehindIt) {
    NoGamesService none;
    // Starts at the opposite of the expected result, so a callback that never ran would fail the
    // check. The same goes for `ok` below.
    SignInStatus got = SignInStatus::kSuccess;
    none.authenticate(SignInPrompt::kOnce, [&](SignInStatus s) { got = s; });
    EXPECT_EQ(got, SignInStatus::kNotAvailable);
    EXPECT_FALSE(none.is_authenticated());
    bool ok = true;
    none.report_score(5, "board", [&](bool r) { ok = r; });
    EXPECT_FALSE(ok);
    EXPECT_EQ(&GamesService::current(), &GamesService::current()) << "one fallback for the app";
}

}  // namespace
}  // namespace qv
