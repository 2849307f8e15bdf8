// The full-screen service overlays own the keys while they show: the back key closes the
// overlay itself (the clip closed early pays nothing, the prompt means "later", the boards
// close) and no key reaches the menu under it, at the overview or in the garage.
#include "menu_test_fixture.h"
#include "platform/services/clip_video.h"
#include "platform/services/local_games_service.h"
#include "services/games_panel.h"
#include "services/play_services.h"
#include "services/video_panel.h"

namespace qv::test {
namespace {

// Runs a table of overlay and key pairs through one loop that opens the overlay, presses the key
// and compares the menu, garage and coins with values taken beforehand. open() and shown()
// translate an Overlay into the calls for that overlay, which keeps the loop mostly the same for
// all three. Every case starts the menu again and signs out, because the sign-in state is kept by
// a shared service and decides what opens. A case ends by checking that the keys act on the menu
// once more.
enum class Overlay { kVideo, kPrompt, kBoards };

class OverlayKeysTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(ensure_game());
        games().sign_out();
        games().set_interactive(true);
    }
    void TearDown() override {
        // A failed assertion can leave the test with an overlay still up, so each kind is looked
        // for and closed by its own call before the service is reset.
        if (video_panel().clip_playing()) video_panel().Close();
        if (games_panel().prompt_shown()) games_panel().CancelName();
        if (games_panel().screen_shown()) games_panel().CloseBoards();
        games().sign_out();
        games().set_interactive(false);
        settle();
        MenuTest::TearDown();
    }
    LocalGamesService& games() { return *dynamic_cast<LocalGamesService*>(&GamesService::current()); }
    ClipVideoService& videos() { return *dynamic_cast<ClipVideoService*>(&RewardedVideoService::current()); }
    GamesPanel& games_panel() { return *world().find("PlayServices")->get_component<GamesPanel>(); }
    VideoPanel& video_panel() { return *world().find("AdvertManager")->get_component<VideoPanel>(); }

    // The prompt and the boards come from the same call; only the sign-in state tells them apart.
    // kPrompt therefore relies on the caller having signed out, while kBoards signs in first. The
    // last frame lets the overlay appear before shown() is asked.
    void open(Overlay o) {
        switch (o) {
            case Overlay::kVideo: ui().GetFreeGift(); break;
            case Overlay::kPrompt: PlayServices::Instance->OpenLeaderBoard(); break;
            case Overlay::kBoards:
                ASSERT_TRUE(games().sign_in_as("Ming"));
                PlayServices::Instance->OpenLeaderBoard();
                break;
        }
        frame();
    }
    bool shown(Overlay o) {
        switch (o) {
            // The clip and its panel are separate states, and the video counts as shown only when
            // both are on.
            case Overlay::kVideo: return video_panel().clip_playing() && showing("VideoPanel");
            case Overlay::kPrompt: return games_panel().prompt_shown();
            case Overlay::kBoards: return games_panel().screen_shown();
        }
        return false;
    }
};

TEST_F(OverlayKeysTest, TheOverlayTakesTheKeysAndTheBackKeyClosesOnlyIt) {
    struct Case {
        Overlay overlay;
        Key key;
        bool in_garage;  // where the key would act on the menu: the exit prompt, or the cars
        // The expected result: true for the escape rows and false for the others. Enter is not
        // listed for the prompt, where it submits the typed name.
        bool closes;
    } cases[] = {
        {Overlay::kVideo, Key::kEscape, false, true},  {Overlay::kVideo, Key::kEscape, true, true},
        {Overlay::kVideo, Key::kLeft, true, false},    {Overlay::kVideo, Key::kEnter, true, false},
        {Overlay::kVideo, Key::kC, false, false},      {Overlay::kPrompt, Key::kEscape, false, true},
        {Overlay::kPrompt, Key::kEscape, true, true},  {Overlay::kPrompt, Key::kRight, true, false},
        {Overlay::kBoards, Key::kEscape, false, true}, {Overlay::kBoards, Key::kEscape, true, true},
        {Overlay::kBoards, Key::kLeft, true, false},   {Overlay::kBoards, Key::kEnter, true, false},
        {Overlay::kBoards, Key::kSpace, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "overlay " << int(c.overlay) << ", key " << key_name(c.key)
                                        << (c.in_garage ? ", in the garage" : ", at the overview"));
        ASSERT_NO_FATAL_FAILURE(start_menu());
        // A boards case leaves Ming signed in, and a prompt case after it would then open the
        // boards instead.
        games().sign_out();
        if (c.in_garage) {
            menu().ActivatFreeRotation();
            // Gives the change of view a second to finish, since view_name() is read next as the
            // value to compare with.
            run_for(1.0);
            ASSERT_TRUE(menu().freeRoatation);
        }
        // All of these are taken before the overlay opens, so a change made by opening it would be
        // caught as well as one made by the key.
        const std::string view = menu().view_name();
        const int car = garage().currentCar, coins = Bank::myBank->myMoney;
        const int closed_early = videos().closed_early(), finished = videos().finished();
        ASSERT_NO_FATAL_FAILURE(open(c.overlay));
        ASSERT_TRUE(shown(c.overlay));

        key(c.key, true);
        frame();
        key(c.key, false);
        // Longer than a single frame, so that a delayed reaction of the menu to the key would show
        // too.
        run_for(0.3);
        EXPECT_EQ(shown(c.overlay), !c.closes);
        EXPECT_EQ(menu().view_name(), view) << "the key reached the menu";
        EXPECT_FALSE(menu().AtExit);
        EXPECT_EQ(menu().freeRoatation, c.in_garage);
        EXPECT_EQ(garage().currentCar, car);
        // Together with CanTakeGift and finished() below, this shows that a clip closed early pays
        // nothing: no coins, no pending gift and no completed view.
        EXPECT_EQ(Bank::myBank->myMoney, coins);
        EXPECT_FALSE(menu().CanTakeGift) << "no reward";
        EXPECT_EQ(videos().finished(), finished);
        if (c.overlay == Overlay::kVideo) {
            // Escape during the clip counts as one early close, for example from 3 to 4; any other
            // key leaves the count alone.
            EXPECT_EQ(videos().closed_early(), closed_early + (c.closes ? 1 : 0));
        }
        if (c.overlay == Overlay::kPrompt) {
            EXPECT_FALSE(games().is_authenticated()) << "later signs nobody in";
        }

        // Once the overlay is gone the keys are the menu's again.
        if (shown(c.overlay)) {
            // Reached when the key left the overlay open, as the left arrow does over the video.
            // The back key clears it, so the checks below start with no overlay in every case.
            press_back_key();
            EXPECT_FALSE(shown(c.overlay));
        }
        // This back press, too, has to stop at the overlay: had it gone through to the menu, the
        // view would differ or the exit prompt would be up.
        EXPECT_EQ(menu().view_name(), view);
        if (c.in_garage) {
            key(Key::kRight, true);
            frame();
            key(Key::kRight, false);
            frame();
            EXPECT_NE(garage().currentCar, car) << "the arrow steps to the next car";
        } else {
            press_back_key();
            EXPECT_TRUE(menu().AtExit) << "back asks whether to leave";
        }
        // The overview cases have just opened the exit prompt; it is dismissed so that it does not
        // carry over into the next case.
        if (menu().AtExit) menu().UnAtExit();
    }
}

}  // namespace
}  // namespace qv::test
