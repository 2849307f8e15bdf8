// Sign-in and the leaderboards in the game: the menu's button signed out only asks for a
// name; a name typed in signs in; opened signed in, the button reports the two best scores
// as they stand at that moment and shows both boards with the player's row marked.
#include "menu_test_fixture.h"
#include "platform/services/local_games_service.h"
#include "services/games_panel.h"
#include "services/play_services.h"

namespace qv::test {
namespace {

// Takes the leaderboard button through its two outcomes: signed out it opens the name prompt,
// signed in it reports the scores and shows the boards. The sign-in state lives in a service that
// outlasts a single test, so SetUp signs out and makes it interactive, and TearDown reverses both.
// Tests read the panel for what the player sees and the trace for what was reported.
class GamesTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        // The game has to be up before the service is touched. A fatal failure here leaves SetUp,
        // and the test body is then skipped.
        ASSERT_NO_FATAL_FAILURE(ensure_game());
        service().sign_out();
        service().set_interactive(true);
    }
    void TearDown() override {
        // An open prompt is cancelled before the service is reset, and settle() runs while the
        // fixture is still whole, before the base TearDown.
        if (panel().prompt_shown()) panel().CancelName();
        service().sign_out();
        service().set_interactive(false);
        settle();
        MenuTest::TearDown();
    }
    LocalGamesService& service() { return *dynamic_cast<LocalGamesService*>(&GamesService::current()); }
    GamesPanel& panel() { return *world().find("PlayServices")->get_component<GamesPanel>(); }
    // One opening of the boards adds two of these lines, one for each board.
    std::vector<std::string> reports() { return trace_lines({"\"ev\":\"leaderboard\""}); }
};

TEST_F(GamesTest, SignedOutTheButtonOnlyAsksAndATypedNameSignsIn) {
    // With a best of 41 saved there is something to report, so the empty list below comes from
    // being signed out and not from a lack of scores.
    ASSERT_NO_FATAL_FAILURE(start_menu({{"longestDist", 41}, {"FlippyScore", 0}}));
    ASSERT_NO_FATAL_FAILURE(press("leaderboardButton"));
    frame();
    EXPECT_TRUE(panel().prompt_shown());
    EXPECT_FALSE(panel().screen_shown());
    EXPECT_TRUE(reports().empty()) << "nothing is reported signed out";

    type_text("Li");
    frame();
    type_text("Ming");
    frame();
    // Text arriving in separate frames is appended, giving LiMing, and one press of backspace
    // takes off the last letter: LiMin.
    key(Key::kBackspace, true);
    frame();
    key(Key::kBackspace, false);
    frame();
    EXPECT_EQ(panel().typed(), "LiMin");
    // typed() is the name as entered and nameField is what the screen shows; the two have to
    // agree.
    EXPECT_EQ(panel().nameField->text(), "LiMin");
    key(Key::kEnter, true);
    frame();
    key(Key::kEnter, false);
    run_for(0.1);
    EXPECT_FALSE(panel().prompt_shown());
    EXPECT_TRUE(service().is_authenticated());
    EXPECT_EQ(trace_lines({"\"ev\":\"signin\"", "\"ok\":true"}).size(), 1u);
    // The game keeps its own connected flag beside the state of the service, and signing in has to
    // set both.
    EXPECT_TRUE(PlayServices::Instance->isConnectedToGamesService);
    EXPECT_FALSE(panel().screen_shown()) << "the boards wait for the next tap";
    EXPECT_TRUE(reports().empty());
}

TEST_F(GamesTest, OpenedSignedInTheBoardsGetTheBestScoresOfThatMoment) {
    ASSERT_NO_FATAL_FAILURE(start_menu({{"longestDist", 41}, {"FlippyScore", 0}}));
    ASSERT_TRUE(service().sign_in_as("Ming"));
    ASSERT_NO_FATAL_FAILURE(press("leaderboardButton"));
    ASSERT_TRUE(panel().screen_shown());
    auto r = reports();
    // The order is fixed: distance first, Floopy second. A best of zero is still reported, not
    // skipped.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_NE(r[0].find("\"score\":41"), std::string::npos) << r[0];
    EXPECT_NE(r[1].find("\"score\":0"), std::string::npos) << "never played Floopy: 0 - " << r[1];
    const GamesPanel::Row& own = panel().columns[0].rows[0];
    // A row object can exist and yet be hidden, so it has to be active as well.
    ASSERT_TRUE(own.row && own.row->active_self());
    EXPECT_NE(own.name->text().find("Ming"), std::string::npos);
    EXPECT_NE(own.name->text().find("（你）"), std::string::npos) << "the own row is marked";
    EXPECT_EQ(own.score->text(), "41 km");

    ASSERT_NO_FATAL_FAILURE(press("leaderboardClose"));
    EXPECT_FALSE(panel().screen_shown());
    Prefs::current()->set_int("longestDist", 58);  // a new best since the boards were opened
    // Drops the two reports of the first opening from view; otherwise reports() would return four
    // lines.
    start_trace_here();
    ASSERT_NO_FATAL_FAILURE(press("leaderboardButton"));
    r = reports();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_NE(r[0].find("\"score\":58"), std::string::npos) << r[0];
    EXPECT_EQ(panel().columns[0].rows[0].score->text(), "58 km");

    // Pressed while the boards are still open; the next press of the leaderboard button must lead
    // to the prompt without closing them first.
    ASSERT_NO_FATAL_FAILURE(press("signOutButton"));
    EXPECT_FALSE(service().is_authenticated());
    start_trace_here();
    ASSERT_NO_FATAL_FAILURE(press("leaderboardButton"));
    EXPECT_TRUE(panel().prompt_shown()) << "signed out, the button asks again";
    EXPECT_TRUE(reports().empty());
}

}  // namespace
}  // namespace qv::test
