// The whole game, menu and run together: a task completed by driving pays its ticket on
// the board, a minute of driving readies the chest, and the settings corner's switches,
// tapped in the diorama, reach the run, its pause screen and the next start of the game.
#include "game/run_test_fixture.h"

#include "hud/fx_manager.h"
#include "menu/menu_manager.h"
#include "menu/menu_ui_manager.h"
#include "platform/audio/audio_source.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/services/local_clock.h"
#include "platform/ui/button.h"
#include "platform/ui/text.h"
#include "progress/bank.h"
#include "progress/settings.h"
#include "progress/task_manager.h"

namespace qv::test {
namespace {

class MenuProgress : public RunTest {
protected:
    // Back to the menu as the game-over screen's menu button does, up to its first frame.
    void open_menu() {
        for (int i = 0; i < 120 && maker().is_loading(); ++i) frame();
        maker().LoadScene(1);
        for (int i = 0; i < 120 && world().current_scene() != 1; ++i) frame();
        ASSERT_EQ(world().current_scene(), 1);
        frame();
        ASSERT_NE(TaskManager::tasker, nullptr);
        menu_ = world().find("CameraRig")->get_component<MenuManager>();
        ASSERT_NE(menu_, nullptr);
        ui_ = world().find_with_tag("UI")->get_component<MenuUIManager>();
        settings_ = world().find("SettingsCorner")->get_component<Settings>();
        ASSERT_NE(settings_, nullptr);
    }
    // A run loaded by the scene loader, up to its first frame.
    void load_run() {
        for (int i = 0; i < 120 && maker().is_loading(); ++i) frame();
        const double before = time().scene_load_time;
        maker().LoadScene(2);
        for (int i = 0; i < 120 && time().scene_load_time == before; ++i) frame();
        ASSERT_NE(time().scene_load_time, before);
        ASSERT_NO_FATAL_FAILURE(take_run());
    }
    // A tap on a scene object where the menu's camera shows it.
    void tap(GameObject& o, Vec3 local = {}) {
        Camera* cam = Camera::main();
        ASSERT_NE(cam, nullptr);
        Vec3 s = cam->world_to_screen_point(o.transform().transform_point(local));
        Vec2 p{s.x, s.y};
        touch_down(7, p);
        frame();
        touch_up(7);
        frame();
    }
    Button* button(const char* name) {
        GameObject* o = world().find(name);
        return o ? o->get_component<Button>() : nullptr;
    }

    MenuManager* menu_ = nullptr;
    MenuUIManager* ui_ = nullptr;
    Settings* settings_ = nullptr;
};

TEST_F(MenuProgress, DrivingCompletesATaskWhoseTicketIsPaidOnceAndReadiesTheChest) {
    const int today = LocalClock::current().day_of_month();
    // Today's set: distance in slot 1 with a target a minute of driving passes.
    std::vector<std::pair<std::string, int32_t>> set = {
        {"TaskDay", today},          {"DailyTaskType0", 0},  {"DailyTaskValue0", 5000},
        {"DailyTaskType1", 1},       {"DailyTaskValue1", 3}, {"DailyTaskType2", 2},
        {"DailyTaskValue2", 500},    {"ticketTaken0", 0},    {"ticketTaken1", 0},
        {"ticketTaken2", 0},         {"TodaysCoins", 0},     {"TodaysDistance", 0},
        {"TodaysCrashes", 0},        {"TotalDriveTime", 10},
    };
    ASSERT_NO_FATAL_FAILURE(start_run(kBootCar, set));
    immortal();
    key(Key::kUp, true);
    run_for(52);  // with the 10 seconds driven before, the gift time is passed in this run
    key(Key::kUp, false);
    // Whatever it is doing now (in the air off a ramp, in craze mode), the run ends here.
    car().immortal = false;
    car().IsJumping = false;
    car().DontDie = false;
    car().Die(car_pos(), true, false, "test");
    ASSERT_FALSE(car().IsAlive);
    run_for(1);
    EXPECT_GT(Prefs::current()->get_int("TodaysDistance"), 3);
    EXPECT_GE(Prefs::current()->get_int("TotalDriveTime"), 60);

    ASSERT_NO_FATAL_FAILURE(open_menu());
    EXPECT_TRUE(ui_->ticks[1]->active_self());
    EXPECT_TRUE(ui_->ticketButtons[1]->active_self());
    EXPECT_FALSE(ui_->ticks[0]->active_self());
    EXPECT_TRUE(menu_->CanTakeGift);
    EXPECT_EQ(ui_->giftHeaderT->text(), "打开宝箱");

    menu_->GoToTasks();
    run_for(1);
    const int tickets = Bank::myBank->myTickets;
    Button* collect = button("ticketButtons1");
    ASSERT_NE(collect, nullptr);
    collect->press();
    EXPECT_EQ(Bank::myBank->myTickets, tickets + 1);
    EXPECT_FALSE(ui_->ticketButtons[1]->active_self());
    EXPECT_EQ(trace_lines({"\"ev\":\"ticket\""}).size(), 1u);

    // The board again after the next run: the tick stays, the ticket is not offered twice.
    ASSERT_NO_FATAL_FAILURE(open_menu());
    EXPECT_TRUE(ui_->ticks[1]->active_self());
    EXPECT_FALSE(ui_->ticketButtons[1]->active_self());
    EXPECT_EQ(Bank::myBank->myTickets, tickets + 1);
}

TEST_F(MenuProgress, SwitchesTappedInTheMenuReachTheRunAndItsPauseScreen) {
    ASSERT_NO_FATAL_FAILURE(start_run(kBootCar, {{"Music", 1}, {"Shadow", 1}}));
    ASSERT_NO_FATAL_FAILURE(open_menu());
    ASSERT_TRUE(settings_->Music && settings_->Shadow);
    menu_->GoToSettings();
    run_for(1.5);
    GameObject* radio = world().find("Radio");
    GameObject* lever = world().find("ShadowSwitch");
    ASSERT_TRUE(radio && lever);
    ASSERT_NO_FATAL_FAILURE(tap(*radio, {0, 0.35f, 0}));
    ASSERT_NO_FATAL_FAILURE(tap(*lever, {0, 0.2f, 0}));
    EXPECT_FALSE(settings_->Music);
    EXPECT_FALSE(settings_->Shadow);
    EXPECT_FALSE(settings_->radioPlayer->is_playing());
    EXPECT_EQ(settings_->light->shadows(), ShadowMode::none);
    EXPECT_EQ(Prefs::current()->get_int("Music", 1), 0);
    EXPECT_EQ(Prefs::current()->get_int("Shadow", 1), 0);

    // The run that follows, paused and resumed, and the one after a restart.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run ? "restarted run" : "first run");
        ASSERT_NO_FATAL_FAILURE(load_run());
        FxManager& fx = *FxManager::fxMan;
        ASSERT_TRUE(fx.musicPlayer);
        EXPECT_FALSE(fx.musicPlayer->is_playing());
        EXPECT_EQ(fx.bulb->shadows(), ShadowMode::none);
        hud().Pause();
        frame();
        hud().Continue();
        run_for(0.5);
        EXPECT_FALSE(fx.musicPlayer->is_playing());
    }

    // Back in the menu: silent, without shadows, and the radio switches the music on again.
    ASSERT_NO_FATAL_FAILURE(open_menu());
    EXPECT_FALSE(settings_->radioPlayer->is_playing());
    EXPECT_EQ(settings_->light->shadows(), ShadowMode::none);
    Prefs::current()->set_int("Music", 1);
    Prefs::current()->set_int("Shadow", 1);
}

}  // namespace
}  // namespace qv::test
