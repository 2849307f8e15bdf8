// The menu's texts, the rating dialog with its connectivity check (a refused loopback port,
// then a loopback page), the feedback mail, and the advert manager's rewards: paid only for
// a video watched to its end, the latest request's reward, through the HUD in a run.
#include "menu/email_sender.h"
#include "menu_test_fixture.h"
#include "platform/services/links.h"
#include "services/advert_manager.h"
#include "support/local_http.h"

namespace qv::test {
namespace {

// Exercises the menu's dialogs, links and video rewards inside the headless game, and the mail
// link's escaping on its own. A menu test loads the scene with `start_menu`, calls the interface
// or presses its buttons, and reads the result from `Bank::myBank`, `Prefs`, the trace and the
// recorded links. Much of that state outlasts a menu load, so tests note coins, tickets or link
// counts first and compare differences. `start_menu` has to come first, because it sets the
// pointers behind `menu()`, `ui()` and `garage()`; a second call with `keep_saves` true plays a
// return to the same garage.
class MenuServicesTest : public MenuTest {
protected:
    // The list of opened links is not cleared here, so callers compare its size before and after
    // an action.
    RecordingLinks& links() {
        auto* rec = dynamic_cast<RecordingLinks*>(&LinkOpener::current());
        EXPECT_NE(rec, nullptr) << "headless runs record their links";
        return *rec;
    }
    // The check uses a real socket and so needs wall-clock time, which frames alone do not give
    // it. The 2 ms sleeps allow at least 4 s over 2000 tries. The extra frame at the end lets the
    // interface act on the finished request before a test reads `IsConnectedToInternet`.
    void wait_for_check() {
        for (int i = 0; i < 2000 && !(ui().connectivity_request() && ui().connectivity_request()->done()); ++i) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(ui().connectivity_request() && ui().connectivity_request()->done()) << "the check never ended";
        frame();
    }
    // Counts from the last `mark_trace`, which `start_menu` calls, so each menu load starts again
    // from zero. The closing quote in the pattern keeps a longer trigger name from matching.
    size_t fired(const char* trigger) {
        std::string n = std::string("\"name\":\"") + trigger + "\"";
        return trace_lines({"\"ev\":\"trigger\"", "MenuUI", n.c_str()}).size();
    }
    // `n` is the number of cars owned at the end, counting the first: `buy_cars(3)` makes two
    // purchases. It expects a fresh garage, and it overwrites the coins, so a test must read its
    // starting balance after this call.
    void buy_cars(int n) {
        Bank::myBank->myMoney = 100000;
        for (int i = 1; i < n; ++i) {
            garage().ChangeCar(true);
            garage().BuyCar();
        }
    }
};

TEST_F(MenuServicesTest, TextsAtTheStart) {
    ASSERT_NO_FATAL_FAILURE(start_menu());
    EXPECT_EQ(ui().longestDistText->text(), "0 KM") << "a fresh install";
    Bank::myBank->myMoney = 4321;
    // Without `keep_saves` the load would put the coins back to 1000 and the 4321 would be lost.
    ASSERT_NO_FATAL_FAILURE(start_menu({{"longestDist", 37}}, true));
    EXPECT_EQ(ui().longestDistText->text(), "37 KM");
    EXPECT_NE(ui().coinsText->text(), "4321") << "the coins show 0.3 s after the start, not at once";
    run_for(0.35);
    EXPECT_EQ(ui().coinsText->text(), "4321");
    EXPECT_EQ(ui().ticketText->text(), std::to_string(Bank::myBank->myTickets));
}

TEST_F(MenuServicesTest, NoNetworkKeepsTheRatingStepAndPaysNothing) {
    ASSERT_NO_FATAL_FAILURE(start_menu());
    ui().connectivityPage = LocalHttp::refused_url();
    const int coins = Bank::myBank->myMoney;
    ui().AskHavingFun();
    EXPECT_FALSE(menu().CanInteract);
    EXPECT_EQ(fired("ShowFun"), 1u);
    // The answer must be in before the rating step, so that the second `I_Love_It` meets a
    // finished, failed check.
    ASSERT_NO_FATAL_FAILURE(wait_for_check());
    EXPECT_FALSE(ui().IsConnectedToInternet);
    ui().I_Love_It();  // having fun: the rating step
    EXPECT_TRUE(ui().playerLikestheGame);
    ui().I_Love_It();  // rate: no connection
    EXPECT_EQ(fired("ShowMessage"), 1u);
    EXPECT_EQ(Bank::myBank->myMoney, coins);
    EXPECT_EQ(Prefs::current()->get_int("HasRated", 0), 0);
    EXPECT_TRUE(links().opened.empty() || links().opened.back().find("mailto:") == std::string::npos);
    EXPECT_FALSE(menu().CanInteract) << "the dialog stays at the rating step";
    ui().I_Hate_It();  // later
    EXPECT_TRUE(menu().CanInteract);
    EXPECT_EQ(fired("HideFun"), 1u);
}

TEST_F(MenuServicesTest, RatingWithANetworkPaysOnceAndTheButtonNeverReturns) {
    LocalHttp page;
    ASSERT_NO_FATAL_FAILURE(start_menu());
    buy_cars(2);
    ASSERT_NO_FATAL_FAILURE(start_menu({}, true));
    run_for(0.3);
    ASSERT_TRUE(ui().ratingsButton->active_self()) << "two cars and no rating yet";
    ui().connectivityPage = page.url("/");
    ASSERT_NO_FATAL_FAILURE(press("ratingsButton"));
    ASSERT_NO_FATAL_FAILURE(wait_for_check());
    EXPECT_TRUE(ui().IsConnectedToInternet);
    EXPECT_EQ(page.requests(), 1);
    // Read after the purchases and before the two taps, so the difference is the reward alone.
    const int coins = Bank::myBank->myMoney;
    const size_t opened = links().opened.size();
    // The same handler serves both steps: the first call answers the question, the second rates,
    // which pays 300, stores `HasRated` and opens the link.
    ui().I_Love_It();
    ui().I_Love_It();
    EXPECT_EQ(Bank::myBank->myMoney, coins + 300);
    EXPECT_EQ(Prefs::current()->get_int("HasRated", 0), 1);
    ASSERT_EQ(links().opened.size(), opened + 1);
    // `rfind` with position 0 can match only at the start, so a result of 0 means the link begins
    // with the prefix.
    EXPECT_EQ(links().opened.back().rfind("https://", 0), 0u) << links().opened.back();
    EXPECT_FALSE(ui().ratingsButton->active_self());
    EXPECT_TRUE(menu().CanInteract);
    // `keep_saves` matters here: a fresh start deletes `HasRated`, and the button's absence would
    // then prove nothing about the rating.
    ASSERT_NO_FATAL_FAILURE(start_menu({}, true));
    run_for(0.3);
    EXPECT_FALSE(ui().ratingsButton->active_self());
    EXPECT_EQ(Bank::myBank->myMoney, coins + 300);
}

TEST_F(MenuServicesTest, FeedbackOpensAMailAndWaitsForTheNextCar) {
    ASSERT_NO_FATAL_FAILURE(start_menu());
    buy_cars(3);
    ASSERT_NO_FATAL_FAILURE(start_menu({}, true));
    ASSERT_TRUE(ui().ratingsButton->active_self());
    ui().connectivityPage = LocalHttp::refused_url();
    const size_t opened = links().opened.size();
    ui().AskHavingFun();
    // No wait for the check comes before this, so the feedback path is taken without needing its
    // answer.
    ui().I_Hate_It();  // not having fun: the feedback step
    EXPECT_TRUE(ui().asking4Feedback);
    ui().I_Love_It();  // write to us
    ASSERT_EQ(links().opened.size(), opened + 1);
    const std::string& mail = links().opened.back();
    EXPECT_EQ(mail.rfind("mailto:", 0), 0u) << mail;
    // The space becomes %20, and the three escapes after it are the UTF-8 bytes of 意.
    EXPECT_NE(mail.find("?subject=Quorvel%20%E6%84%8F"), std::string::npos) << mail;
    EXPECT_NE(mail.find("&body="), std::string::npos);
    // The car count at the time of the feedback is stored, and the button stays hidden until the
    // garage holds more than that.
    EXPECT_EQ(Prefs::current()->get_int("MinCars", 0), 3);
    EXPECT_TRUE(menu().CanInteract);
    ASSERT_NO_FATAL_FAILURE(wait_for_check());  // the check that was under way ends quietly

    ASSERT_NO_FATAL_FAILURE(start_menu({}, true));
    EXPECT_FALSE(ui().ratingsButton->active_self()) << "three cars, as at the feedback";
    // Steps past the cars already owned, so that `BuyCar` adds a new one and the count goes from 3
    // to 4.
    garage().ChangeCar(true);
    garage().ChangeCar(true);
    garage().ChangeCar(true);
    garage().BuyCar();
    ASSERT_NO_FATAL_FAILURE(start_menu({}, true));
    EXPECT_TRUE(ui().ratingsButton->active_self()) << "a fourth car brings it back";

    // Declining at the question closes the dialog and gives taps and the back key back.
    ui().AskHavingFun();
    // The first refusal leads to the feedback step and the second declines it, so no further link
    // is opened.
    ui().I_Hate_It();
    ui().I_Hate_It();
    EXPECT_TRUE(menu().CanInteract);
    EXPECT_EQ(links().opened.size(), opened + 1);
    ASSERT_NO_FATAL_FAILURE(wait_for_check());
}

// Needs no menu or game, as the escaping works on plain strings. Letters, digits and the marks in
// the first case pass unchanged; a real plus becomes %2B, so it cannot be confused with a space.
// Each of the two Chinese characters takes three UTF-8 bytes, which gives six escapes.
TEST(EmailSender, EscapesLikeTheStandardThenSpacesAsPercentTwenty) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"abc-_.XYZ09", "abc-_.XYZ09"},
        {"a b", "a%20b"},
        {"a+b&c=d?e#f", "a%2Bb%26c%3Dd%3Fe%23f"},
        {"意见", "%E6%84%8F%E8%A7%81"},
        {"\n", "%0A"},
    };
    for (const Case& c : cases) EXPECT_EQ(EmailSender::MyEscapeURL(c.in), c.out) << c.in;
    EmailSender m;
    m.emailAdress = "feedback@quorvel.example.org";
    m.subject = "hi there";
    // The body's own & and = must come out as %26 and %3D, or a mail program would read `cc=y` as
    // a separate field.
    m.body = "x&cc=y";
    EXPECT_EQ(m.mail_link(), "mailto:feedback@quorvel.example.org?subject=hi%20there&body=x%26cc%3Dy");
}

// [SECTION] Rewarded videos

TEST_F(MenuServicesTest, OnlyAFinishedVideoPaysAndOnlyTheLatestRequestsReward) {
    ASSERT_NO_FATAL_FAILURE(start_menu());
    AdvertManager& ads = *AdvertManager::adMan;
    ASSERT_EQ(ads.menuUi.get(), &ui()) << "the interface registers itself";
    const int tickets = Bank::myBank->myTickets;
    ASSERT_NO_FATAL_FAILURE(press("giftButton"));  // at the chest, not ready
    run_for(1.0);
    ASSERT_NO_FATAL_FAILURE(press("freeGiftButton"));
    EXPECT_TRUE(ads.giveGift);
    run_for(0.2);  // the clip plays: nothing is paid yet
    ASSERT_NO_FATAL_FAILURE(press("VideoClose"));  // closed early
    run_for(0.1);
    EXPECT_FALSE(menu().CanTakeGift);

    // A new request replaces the pending reward: `giveGift` goes off as `giveTickets` goes on.
    ui().GetFreeTicket();
    EXPECT_FALSE(ads.giveGift);
    EXPECT_TRUE(ads.giveTickets);
    // Calls the finish callback directly, so the test does not have to sit through the clip.
    ads.onRewardedVideoFinished(1, "reward");
    EXPECT_FALSE(menu().CanTakeGift) << "the ticket video does not pay the gift";
    const int won = Bank::myBank->myTickets - tickets;
    EXPECT_TRUE(won == 1 || won == 2) << won;
    EXPECT_EQ(ui().ticketText->text(), std::to_string(Bank::myBank->myTickets));
    EXPECT_FALSE(ads.giveTickets) << "cleared after the grant";
    ads.onRewardedVideoFinished(1, "reward");
    EXPECT_EQ(Bank::myBank->myTickets - tickets, won) << "a second finish of one request pays nothing";

    ui().GetFreeGift();
    ads.onRewardedVideoFinished(1, "reward");
    EXPECT_TRUE(menu().CanTakeGift);
    // The gift is granted through the stored drive time, the same value that readies the chest by
    // driving.
    EXPECT_EQ(Prefs::current()->get_int("TotalDriveTime", 0), 999);
    // One line for each request: the gift closed early, the ticket, and the second gift. The
    // direct finish calls add none.
    EXPECT_EQ(trace_lines({"\"ev\":\"video\""}).size(), 3u);
}

TEST_F(MenuServicesTest, AFreeTicketVideoPaysTwoInOneDrawOfFive) {
    ASSERT_NO_FATAL_FAILURE(start_menu());
    rng().reseed(11);
    int twos = 0;
    for (int i = 0; i < 2000; ++i) {
        int before = Bank::myBank->myTickets;
        ui().GiveFreeTicket();
        int won = Bank::myBank->myTickets - before;
        ASSERT_TRUE(won == 1 || won == 2);
        twos += won == 2;
    }
    // At a chance of 0.2, 2000 draws have a standard deviation of about 0.009, so 0.03 leaves over
    // three of them: 340 to 460 double wins pass. The fixed seed makes the draws repeatable.
    EXPECT_NEAR(twos / 2000.0, 0.2, 0.03);
}

TEST_F(MenuServicesTest, DoubleCoinsInARunPayThroughTheHudAfterTheMenuHasGone) {
    ASSERT_NO_FATAL_FAILURE(start_menu());
    ASSERT_NO_FATAL_FAILURE(start_run());
    AdvertManager& ads = *AdvertManager::adMan;
    EXPECT_FALSE(ads.menuUi) << "the menu that registered has unloaded";
    hud().roundCoins = 12;
    const int coins = Bank::myBank->myMoney;
    // The third flag asks for the doubled coins. The round's 12 are paid once more into the bank,
    // with no menu interface registered.
    ads.ShowNonSkippableVideo(false, false, true, false);
    ads.onRewardedVideoFinished(1, "reward");
    EXPECT_EQ(Bank::myBank->myMoney, coins + 12);
}

}  // namespace
}  // namespace qv::test
