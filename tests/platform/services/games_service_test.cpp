// The desktop games service: the name prompt shown once, dismissal and sign-out, a sign-in
// that survives a restart, boards that keep each player's best with shared ranks, the own
// row below the best, and names that are only ever data to SQL.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "platform/services/leaderboard_store.h"
#include "platform/services/local_games_service.h"

namespace qv::test {
namespace {

// Runs the games service against a real database file in a temporary folder, with a fake screen
// standing in for the name prompt and the boards. The fake keeps the prompt's callback, so a test
// decides when the player answers, and it keeps the last boards it was handed for the test to
// read. The fixture opens the store, builds the service on it and attaches the fake; a restart
// repeats those steps on the same file. The fake outlives a restart, so its counters run on
// through the whole test.
class FakeUi final : public GamesServiceUi {
public:
    void ask_player_name(std::string_view suggested, std::function<void(std::string)> done) override {
        ++asked;
        // The parameter hides the member of the same name, hence this->.
        this->suggested = std::string(suggested);
        pending = std::move(done);
    }
    void show_boards(std::string_view p, const std::vector<BoardView>& b) override {
        player = std::string(p);
        boards = b;
        ++shown;
    }
    // Answers the open prompt. The callback is moved out and pending cleared before the call, so
    // an answer that opens another prompt can store its callback without losing it. A prompt must
    // be open: calling an empty std::function throws.
    void type(const std::string& name) {
        auto d = std::move(pending);
        pending = nullptr;
        d(name);
    }
    int asked = 0, shown = 0;
    std::string suggested, player;
    std::vector<BoardView> boards;
    std::function<void(std::string)> pending;
};

class GamesServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps two test runs at the same time out of each other's folder; the
        // removal clears what an earlier run with the same id left.
        dir_ = std::filesystem::temp_directory_path() / ("qv_games_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        restart();
    }
    void TearDown() override {
        service_.reset();
        store_.reset();
        std::filesystem::remove_all(dir_);
    }
    // A new store and service on the same file, as the next start of the game.
    void restart() {
        // The service goes first because it was built on the old store. The assignment below then
        // destroys that store before open() runs, so the file is reopened from disk with no
        // earlier connection from this fixture.
        service_.reset();
        store_ = std::make_unique<SqliteLeaderboards>();
        ASSERT_TRUE(store_->open((dir_ / "boards.db").string()));
        service_ = std::make_unique<LocalGamesService>(*store_, std::vector<std::string>{"dist", "floopy"});
        service_->attach_ui(&ui_);
    }
    // An answer that waits for the prompt comes after this returns: it lands in the fixture.
    SignInStatus sign_in() {
        // kFailed doubles as "not answered yet": it is set before the call, so a test that gets it
        // back while a prompt is open knows the callback has not run.
        answer_ = SignInStatus::kFailed;
        service_->authenticate(SignInPrompt::kOnce, [this](SignInStatus s) { answer_ = s; });
        return answer_;
    }

    std::filesystem::path dir_;
    SignInStatus answer_ = SignInStatus::kFailed;
    FakeUi ui_;
    std::unique_ptr<SqliteLeaderboards> store_;
    std::unique_ptr<LocalGamesService> service_;
};

TEST_F(GamesServiceTest, ThePromptShowsOnceUntilSignOutAndASignInOutlivesARestart) {
    SignInStatus got = SignInStatus::kFailed;
    service_->authenticate(SignInPrompt::kOnce, [&got](SignInStatus s) { got = s; });
    EXPECT_EQ(ui_.asked, 1);
    EXPECT_EQ(got, SignInStatus::kFailed) << "no answer while the prompt is open";
    int second = -1;
    service_->authenticate(SignInPrompt::kOnce, [&second](SignInStatus s) { second = int(s); });
    EXPECT_EQ(ui_.asked, 1) << "one prompt for two sign-ins";
    // Three blanks trim to an empty name. The single answer has to reach both waiting callers, not
    // just the one that opened the prompt.
    ui_.type("   ");
    EXPECT_EQ(got, SignInStatus::kCanceled) << "a blank name is a dismissal";
    EXPECT_EQ(second, int(SignInStatus::kCanceled));

    restart();
    EXPECT_EQ(sign_in(), SignInStatus::kCanceled);
    EXPECT_EQ(ui_.asked, 1) << "dismissed once: later sign-ins are silent, also after a restart";
    EXPECT_FALSE(service_->is_authenticated());

    service_->sign_out();  // what the board screen's button does; also clears the dismissal
    // Clearing the dismissal lets the prompt open again, so kFailed here is the preset value and
    // the real answer comes with the typing below.
    EXPECT_EQ(sign_in(), SignInStatus::kFailed);
    ASSERT_EQ(ui_.asked, 2);
    ui_.type("  小明 ");
    EXPECT_EQ(answer_, SignInStatus::kSuccess) << "the waiting sign-in hears the answer";
    EXPECT_TRUE(service_->is_authenticated());
    EXPECT_EQ(service_->player(), "小明");

    restart();
    EXPECT_TRUE(service_->is_authenticated()) << "the sign-in is stored";
    EXPECT_EQ(sign_in(), SignInStatus::kSuccess);
    EXPECT_EQ(ui_.asked, 2);
    service_->sign_out();
    // The restart shows that the sign-out itself was stored, while the last name is kept apart
    // from it as a suggestion.
    restart();
    EXPECT_FALSE(service_->is_authenticated());
    EXPECT_EQ(sign_in(), SignInStatus::kFailed);
    EXPECT_EQ(ui_.suggested, "小明") << "the last name is offered again";

    // The third prompt is still open here. The empty answer closes it as a dismissal and
    // sign_out() clears that dismissal, so the cancel that follows can come only from the service
    // being told not to ask.
    service_->set_interactive(false);
    ui_.type("");
    service_->sign_out();
    EXPECT_EQ(sign_in(), SignInStatus::kCanceled);
    EXPECT_EQ(ui_.asked, 3) << "a service told not to ask never shows the prompt";
}

TEST_F(GamesServiceTest, BoardsKeepEachPlayersBestAndRankTiesTogether) {
    // Starts as true so that a false afterwards proves the callback ran.
    bool ok = true;
    service_->report_score(10, "dist", [&ok](bool r) { ok = r; });
    EXPECT_FALSE(ok) << "signed out, nothing is taken";
    EXPECT_TRUE(store_->top("dist", 8).empty());

    struct Entry {
        const char* name;
        int64_t score;
    };
    // b's later 20 must not replace 50, leaving 50, 30, 30 and 5. A rank is one more than the
    // number of better scores: 1, 2, 2, then 4, with 3 left out. The tied a and c are expected in
    // that order, which fits both their names and their order of arrival.
    const Entry entries[] = {{"a", 30}, {"b", 50}, {"c", 30}, {"d", 5}, {"b", 20}};
    for (const Entry& e : entries) ASSERT_TRUE(store_->submit("dist", e.name, e.score));
    auto rows = store_->top("dist", 8);
    ASSERT_EQ(rows.size(), 4u);
    const BoardRow want[] = {{1, "b", 50}, {2, "a", 30}, {2, "c", 30}, {4, "d", 5}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i].rank, want[i].rank) << i;
        EXPECT_EQ(rows[i].name, want[i].name) << i;
        EXPECT_EQ(rows[i].score, want[i].score) << "a lower score keeps the best: " << i;
    }
    EXPECT_TRUE(store_->top("floopy", 8).empty()) << "boards are apart";
}

TEST_F(GamesServiceTest, TheScreenShowsTheBestAndTheOwnRowBelowThem) {
    // Scores run from 100 for p0 to 111 for p11, so p11 leads and the player's 3 comes after
    // twelve others, at rank 13.
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(store_->submit("dist", "p" + std::to_string(i), 100 + i));
    ASSERT_TRUE(service_->sign_in_as("me"));
    bool ok = false;
    service_->report_score(3, "dist", [&ok](bool r) { ok = r; });
    EXPECT_TRUE(ok);
    // A report without a callback is allowed; the score must still be stored.
    service_->report_score(0, "floopy", nullptr);
    service_->show_leaderboards();
    ASSERT_EQ(ui_.shown, 1);
    EXPECT_EQ(ui_.player, "me");
    ASSERT_EQ(ui_.boards.size(), 2u);
    // Boards come in the order of the ids given to the service's constructor: dist, then floopy.
    const BoardView& d = ui_.boards[0];
    EXPECT_EQ(d.id, "dist");
    ASSERT_EQ(d.rows.size(), size_t(LocalGamesService::kRowsShown));
    EXPECT_EQ(d.rows[0].name, "p11");
    ASSERT_TRUE(d.own.has_value());
    EXPECT_EQ(d.own->rank, 13);
    EXPECT_EQ(d.own->score, 3);
    ASSERT_TRUE(ui_.boards[1].own.has_value()) << "a zero is a score too";
    EXPECT_EQ(ui_.boards[1].own->rank, 1);
}

TEST_F(GamesServiceTest, NamesAreDataNotSql) {
    // A quote that would end a string literal, a lone apostrophe, double quotes, and the wildcards
    // of LIKE and GLOB.
    const std::string names[] = {"x'); DROP TABLE scores; --", "O'Brien", "\"quoted\"", "%_*"};
    for (const std::string& n : names) {
        // Signing in under a new name switches players with no sign-out between. All score 7, so
        // the count below also shows that equal scores do not merge rows.
        ASSERT_TRUE(service_->sign_in_as(n)) << n;
        service_->report_score(7, "dist", nullptr);
        auto row = store_->row_of("dist", n);
        ASSERT_TRUE(row.has_value()) << n;
        EXPECT_EQ(row->name, n);
    }
    EXPECT_EQ(store_->top("dist", 8).size(), std::size(names));
    EXPECT_FALSE(store_->row_of("dist", "%").has_value()) << "no pattern matching on names";
}

TEST(GamesServiceNames, CleanNameTrimsDropsControlsAndCutsOnACharacter) {
    struct Case {
        std::string in, out;
    };
    // The limit counts bytes, not characters, so the cut must step back to a character's start.
    // Tab, newline and 0x7f are removed and not turned into spaces; a name made only of control
    // characters ends up empty.
    const Case cases[] = {
        {"  Ming  ", "Ming"},
        {"a\tb\nc\x7f", "abc"},
        {"\x01\x02", ""},
        {std::string(60, 'x'), std::string(LocalGamesService::kMaxNameBytes, 'x')},
        // 17 three-byte characters: 51 bytes, cut back to 16 whole ones.
        {[] { std::string s; for (int i = 0; i < 17; ++i) s += "明"; return s; }(),
         [] { std::string s; for (int i = 0; i < 16; ++i) s += "明"; return s; }()},
    };
    for (const Case& c : cases) EXPECT_EQ(LocalGamesService::clean_name(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace qv::test
