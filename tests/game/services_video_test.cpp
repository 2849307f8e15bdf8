// The desktop's rewarded video: the clip plays its five seconds with a countdown, pays only
// when watched to the end, pays nothing when closed early, and pays once even when it ends
// after the scene that asked for it has gone.
#include "menu_test_fixture.h"
#include "platform/services/clip_video.h"
#include "services/advert_manager.h"
#include "services/video_panel.h"

namespace qv::test {
namespace {

// Drives a rewarded clip from the request to its payment, through the menu, a run and the HUD. A
// request made by the menu or straight to AdvertManager starts a clip that VideoPanel shows, and
// its end moves the gift flag or the Bank's balance. Time passes only through the fixture's
// frames, so each test picks moments on either side of the clip's end, and the trace then tells
// how often a reward was reported and whether the clip was finished.
class VideoTest : public MenuTest {
protected:
    VideoPanel& panel() {
        GameObject* o = world().find("AdvertManager");
        EXPECT_NE(o, nullptr);
        return *o->get_component<VideoPanel>();
    }
    // The cast is dereferenced unchecked, so the current service has to be the clip one; the first
    // test asserts that before it calls this.
    ClipVideoService& service() { return *dynamic_cast<ClipVideoService*>(&RewardedVideoService::current()); }
    size_t adverts(const char* reward, bool finished) {
        // The quotes around the name keep a reward from matching a longer one, and the string is a
        // local so that its c_str() outlives the call.
        std::string r = std::string("\"reward\":\"") + reward + "\"";
        return trace_lines({"\"ev\":\"advert\"", r.c_str(), finished ? "\"finished\":true" : "\"finished\":false"})
            .size();
    }
};

TEST_F(VideoTest, ClosedEarlyPaysNothingAndWatchedToTheEndPaysTheGift) {
    ASSERT_NO_FATAL_FAILURE(start_menu());
    ASSERT_NE(dynamic_cast<ClipVideoService*>(&RewardedVideoService::current()), nullptr);
    EXPECT_TRUE(service().initialized());
    EXPECT_FALSE(showing("VideoPanel"));

    ui().GetFreeGift();
    frame();
    EXPECT_TRUE(showing("VideoPanel"));
    EXPECT_TRUE(panel().clip_playing());
    EXPECT_EQ(panel().countdown->text(), "5");
    run_for(4.5);
    // About half a second is left here and the label reads 1, so the countdown rounds up and does
    // not reach 0 while the clip plays.
    EXPECT_EQ(panel().countdown->text(), "1");
    ASSERT_NO_FATAL_FAILURE(press("VideoClose"));
    run_for(0.5);
    EXPECT_FALSE(showing("VideoPanel"));
    EXPECT_FALSE(menu().CanTakeGift) << "closed half a second before the end";
    EXPECT_EQ(adverts("gift", false), 1u);

    ui().GetFreeGift();
    // A new request starts a full clip again, with nothing kept from the one closed early: 4.8
    // seconds is still short of the end, and 0.4 more makes 5.2.
    run_for(4.8);
    EXPECT_FALSE(menu().CanTakeGift) << "still playing";
    run_for(0.4);
    EXPECT_TRUE(menu().CanTakeGift);
    EXPECT_FALSE(showing("VideoPanel"));
    EXPECT_EQ(adverts("gift", true), 1u);
    EXPECT_FALSE(AdvertManager::adMan->giveGift);
}

TEST_F(VideoTest, ASecondRequestWhilePlayingFailsAndTheFirstClipStillEndsOnce) {
    ASSERT_NO_FATAL_FAILURE(start_menu());
    // Compared as differences, so clips counted earlier do not matter.
    const int shown = service().shown(), finished = service().finished();
    ui().GetFreeGift();
    frame();
    ui().GetFreeGift();
    run_for(6);
    EXPECT_EQ(service().shown(), shown + 1);
    EXPECT_EQ(service().finished(), finished + 1);
    EXPECT_EQ(adverts("gift", true), 1u);
}

TEST_F(VideoTest, ATicketClipEndingAfterTheMenuUnloadedPaysOnce) {
    ASSERT_NO_FATAL_FAILURE(start_menu());
    const int tickets = Bank::myBank->myTickets;
    ui().GetFreeTicket();
    run_for(1);
    ASSERT_TRUE(panel().clip_playing());
    ASSERT_NO_FATAL_FAILURE(start_run());
    EXPECT_FALSE(AdvertManager::adMan->menuUi) << "the menu that asked has gone";
    EXPECT_TRUE(panel().clip_playing()) << "the panel survives the load";
    run_for(4.5);
    // A ticket clip may pay one or two, so the amount is noted and must then stay the same for six
    // more seconds, longer than a whole clip.
    const int won = Bank::myBank->myTickets - tickets;
    EXPECT_TRUE(won == 1 || won == 2) << won;
    run_for(6);
    EXPECT_EQ(Bank::myBank->myTickets - tickets, won);
    EXPECT_EQ(adverts("tickets", true), 1u);
}

TEST_F(VideoTest, DoubleCoinsAtGameOverPaidThroughTheHud) {
    ASSERT_NO_FATAL_FAILURE(start_menu());
    ASSERT_NO_FATAL_FAILURE(start_run());
    // Nine coins in the round must add nine to the bank, once the 5.5 seconds run here have passed
    // the clip's end.
    hud().roundCoins = 9;
    const int coins = Bank::myBank->myMoney;
    AdvertManager::adMan->ShowNonSkippableVideo(false, false, true, false);
    run_for(2);
    EXPECT_EQ(Bank::myBank->myMoney, coins);
    run_for(3.5);
    EXPECT_EQ(Bank::myBank->myMoney, coins + 9);
    EXPECT_EQ(adverts("2xcoins", true), 1u);
}

}  // namespace
}  // namespace qv::test
