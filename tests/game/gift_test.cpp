// The gift chest: its texts from the stored driving total, opening once, the doubler paid
// once (also when its video ends after the menu was left) and the free gift kept for later.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "menu/gift_gauge.h"
#include "menu/menu_manager.h"
#include "menu/menu_ui_manager.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/trace.h"
#include "platform/input/input.h"
#include "platform/services/rewarded_video.h"
#include "platform/storage/data_folder.h"
#include "platform/storage/prefs.h"
#include "platform/ui/text.h"
#include "progress/bank.h"
#include "progress/gift_manager.h"
#include "progress/progress_manager.h"
#include "run/player_maker.h"
#include "services/advert_manager.h"

namespace qv {
namespace {

// A service whose videos are watched to the end when the test says so.
class WatchedVideos final : public RewardedVideoService {
public:
    void disable_write_external_storage_check() override {}
    void disable_location_permission_check() override {}
    void request_permissions(PermissionListener*) override {}
    void initialize(std::string_view, int) override {}
    // The pointer is borrowed, and the latest registration wins: finish() reports to whoever
    // registered last.
    void set_rewarded_video_listener(RewardedVideoListener* l) override { listener = l; }
    void set_testing(bool) override {}
    // Showing a video only counts it. Nothing ends until the test calls finish(), so a test can
    // change scenes in between.
    void show_rewarded_video() override { ++shown; }
    // Reports a completed video to the current listener and does nothing if there is none. The
    // listener stays registered, so a second call reports the same end again, which the pay-once
    // tests rely on.
    void finish() {
        if (listener) listener->onRewardedVideoFinished(1, "reward");
    }
    RewardedVideoListener* listener = nullptr;
    int shown = 0;
};

// Runs the real managers on an in-memory prefs store, a private data folder and the fake video
// service. SetUp plays the start scene, and a test then enters the menu through open_menu(), which
// is what fills ui, menu and gauge.
class GiftChest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests that run side by side out of each other's
        // files.
        dir = (std::filesystem::temp_directory_path() /
               ("qv_gift_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                  .string();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // The data path, prefs and video service go in before scene 0 is loaded, so the managers
        // it creates start on the test's own storage and service.
        set_persistent_data_path(dir);
        set_log_quiet(true);
        prefs.open_in_memory();
        prefs.make_current();
        RewardedVideoService::install(&videos);
        trace_path = dir + "/trace.jsonl";
        trace().open(std::fopen(trace_path.c_str(), "w"));
        engine.register_scene(0, "Startup", [](World& w) {
            w.create("ProgressManager").add_component<ProgressManager>();
            w.create("Bank").add_component<Bank>();
            w.create("PlayerMaker").add_component<PlayerMaker>();
            GameObject& ads = w.create("AdvertManager");
            ads.add_component<AdvertManager>();
            w.dont_destroy_on_load(ads);
        });
        // Each load of this scene builds new objects and overwrites the fixture's raw pointers, so
        // a menu or ui pointer copied before a reload must not be used after it.
        engine.register_scene(1, "Menu", [this](World& w) {
            GameObject& ui_obj = w.create("UI");
            ui_obj.set_tag("UI");
            ui = &ui_obj.add_component<MenuUIManager>();
            ui->giftHeaderT = &w.create("giftHeaderT").add_component<Text>();
            ui->giftText = &w.create("giftText").add_component<Text>();
            menu = &w.create("CameraRig").add_component<MenuManager>();
            gauge = &w.create("Gauge").add_component<GiftGauge>();
            gauge->menu = menu;
            gauge->fill = &w.create("Fill");
        });
        // An empty scene stands for being away from the menu: no MenuManager or MenuUIManager is
        // created here.
        engine.register_scene(2, "Run", [](World&) {});
        engine.load_scene_now(0);
        engine.step_frame(0.02);
    }
    void TearDown() override {
        // The objects go first, while the trace, the video service and the data folder they may
        // use are still there.
        engine.world().destroy_all();
        trace().close();
        RewardedVideoService::install(nullptr);
        set_log_quiet(false);
        std::filesystem::remove_all(dir);
    }

    // Stores `total` as the driving time and enters the menu. The default -1 writes nothing, so
    // the menu opens on whatever is stored already; 0 is a real value and is written.
    void open_menu(int total = -1) {
        if (total >= 0) prefs.set_int("TotalDriveTime", total);
        engine.load_scene_now(1);
        engine.step_frame(0.02);
    }
    void run_for(float seconds) {
        for (float t = 0; t < seconds; t += 0.02f) engine.step_frame(0.02);
    }
    std::string header() { return ui->giftHeaderT->text(); }
    std::string time_left() { return ui->giftText->text(); }
    // Counts the gift lines traced since the test began. The trace is still open for writing, so
    // all output streams are flushed before the file is read through a second handle.
    int gift_events() {
        std::fflush(nullptr);
        std::ifstream f(trace_path);
        std::string line;
        int n = 0;
        while (std::getline(f, line)) n += line.find("\"ev\":\"gift\"") != std::string::npos;
        return n;
    }
    // LoadCoins overwrites myMoney with the saved amount, so the balance in memory is put aside
    // first and restored afterwards. The check therefore leaves the game as it found it.
    int coins_on_disk() {
        Bank& b = *Bank::myBank;
        const int held = b.myMoney;
        ProgressManager::progress->LoadCoins();
        int on_disk = b.myMoney;
        b.myMoney = held;
        return on_disk;
    }

    std::string dir, trace_path;
    // Members are destroyed in reverse order, so the engine, declared after prefs, videos and
    // input, goes before them.
    Prefs prefs;
    WatchedVideos videos;
    Input input;
    Engine engine;
    // Owned by the engine's world, and null until the menu scene has loaded.
    MenuUIManager* ui = nullptr;
    MenuManager* menu = nullptr;
    GiftGauge* gauge = nullptr;
};

TEST_F(GiftChest, TheChestShowsTheTimeLeftOrIsReady) {
    // The gift time is 60 seconds: a total of 45 leaves 00:15, 59 leaves 00:01, and from 60 on the
    // time text is empty.
    struct Case { int total; const char* header; const char* text; bool ready; } cases[] = {
        {-1, "金币宝箱", "01:00 MIN", false},  // fresh install
        {45, "金币宝箱", "00:15 MIN", false},
        {59, "金币宝箱", "00:01 MIN", false},
        {60, "打开宝箱", "", true},
        {130, "打开宝箱", "", true},  // one long run far past the gift time
    };
    for (auto& c : cases) {
        // Without this the previous case's total would still be stored; the -1 case needs the key
        // to be absent.
        prefs.delete_key("TotalDriveTime");
        open_menu(c.total);
        EXPECT_EQ(header(), c.header) << c.total;
        EXPECT_EQ(time_left(), c.text) << c.total;
        EXPECT_EQ(menu->CanTakeGift, c.ready) << c.total;
    }
    char buf[32];
    GiftManager::FormatTimeLeft(600, buf, sizeof buf);
    EXPECT_STREQ(buf, "10:00 MIN");
}

TEST_F(GiftChest, TheGaugeFillsWithDrivingAndEmptiesWhenOpened) {
    open_menu(45);
    // 45 of 60 seconds is 0.75. The 80 used further down would be 1.33 and is held at 1.
    EXPECT_FLOAT_EQ(gauge->target(), 0.75f);
    EXPECT_NE(engine.dump_json().find("\"gift\":{\"CanTakeGift\":false,\"TotalDriveTime\":45,\"secondsLeft\":15"),
              std::string::npos);
    open_menu(80);
    EXPECT_FLOAT_EQ(gauge->target(), 1.0f);
    menu->AtGift = true;
    menu->TakeGift();
    engine.step_frame(0.02);
    EXPECT_FLOAT_EQ(gauge->target(), 0.0f);
    // The target drops to 0 at once, but the fill's height follows over several frames, hence the
    // wait and the tolerance.
    run_for(2);
    EXPECT_NEAR(gauge->fill->transform().local_scale().y, 0.0f, 0.01f);
}

TEST_F(GiftChest, OpeningPaysOnceAndTheDoublerPaysOnce) {
    open_menu(75);
    const int start = Bank::myBank->myMoney;
    menu->AtGift = true;
    menu->TakeGift();
    menu->TakeGift();
    EXPECT_EQ(Bank::myBank->myMoney, start + 100);
    EXPECT_EQ(coins_on_disk(), start + 100);
    // The fallback of -1 tells a stored 0 from a key that was removed.
    EXPECT_EQ(prefs.get_int("TotalDriveTime", -1), 0);
    EXPECT_FALSE(menu->CanTakeGift);
    run_for(3.2f);  // the doubler offer comes up
    menu->DoubleGiftCoins();
    EXPECT_EQ(videos.shown, 1);
    videos.finish();
    videos.finish();  // a service that reports the end twice
    // 100 for the chest plus 150 for the doubler; the second finish() adds nothing.
    EXPECT_EQ(Bank::myBank->myMoney, start + 250);
    EXPECT_EQ(coins_on_disk(), start + 250);
    EXPECT_EQ(time_left(), "01:00 MIN");
    // One line for the opening and one for the doubler, although both were triggered twice.
    EXPECT_EQ(gift_events(), 2);
}

TEST_F(GiftChest, ADoublerVideoEndingAfterTheMenuWasLeftStillPays) {
    open_menu(60);
    const int start = Bank::myBank->myMoney;
    menu->AtGift = true;
    menu->TakeGift();
    run_for(3.2f);
    menu->DoubleGiftCoins();
    engine.load_scene_now(2);  // the player went on to a run meanwhile
    engine.step_frame(0.02);
    videos.finish();
    videos.finish();
    EXPECT_EQ(Bank::myBank->myMoney, start + 250);
    EXPECT_EQ(coins_on_disk(), start + 250);
}

TEST_F(GiftChest, AFreeGiftWonByVideoWaitsForTheNextMenu) {
    // 10 seconds are far from the 60 needed, so a ready chest can come only from the video.
    open_menu(10);
    ui->GetFreeGift();
    videos.finish();
    EXPECT_TRUE(menu->CanTakeGift);
    EXPECT_EQ(header(), "打开宝箱");
    open_menu();  // left without opening it, and back
    EXPECT_TRUE(menu->CanTakeGift);
    // The same video ending with no menu at all keeps the gift too.
    prefs.set_int("TotalDriveTime", 5);
    ui->GetFreeGift();
    engine.load_scene_now(2);
    engine.step_frame(0.02);
    videos.finish();
    // The stored total is 5, so driving alone would leave the chest shut; the gift has to have
    // been remembered without a menu.
    open_menu();
    EXPECT_TRUE(menu->CanTakeGift);
}

}  // namespace
}  // namespace qv
