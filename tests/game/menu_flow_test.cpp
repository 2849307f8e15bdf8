// The menu's states: each view reached from the overview only, the back key in every state
// (the car view ignores it; its on-screen back is the way out), the exit prompt, taps on the
// car and the chest by ray cast, taps ignored while the menu may not be touched, the radio
// fading in the Floopy view, and the runs it starts and comes back from.
#include "menu_test_fixture.h"

namespace qv::test {
namespace {

// Plays through the menu as a user would, with button presses, taps on objects in the scene and
// the back key, or by calling the manager's own methods. After each step it compares the manager's
// flags, what is showing, the sounds and the trace. Each test begins with start_menu, wrapped so
// that a failed start ends the test at once. Views open only from the overview, so leaving one has
// to bring back the idle state before another can be entered. The last test goes further and
// changes scenes, out to a run and back.
class MenuFlowTest : public MenuTest {
protected:
    struct View {
        const char* name;
        // Pointers to members let one loop open each view and read its flag without a branch for
        // each view.
        void (MenuManager::*enter)();
        bool MenuManager::*flag;  // null: the settings view has none
    };
    static constexpr View kViews[] = {
        {"Settings", &MenuManager::GoToSettings, nullptr},
        {"Tasks", &MenuManager::GoToTasks, &MenuManager::ToDoActive},
        {"Shop", &MenuManager::GoToShop, &MenuManager::AtShop},
        {"Floopy", &MenuManager::GoToFloopy, &MenuManager::AtFlappy},
        {"Gift", &MenuManager::GoToGift, &MenuManager::AtGift},
    };
    // The overview counts as idle only when the camera is zoomed out and none of the view flags,
    // nor the exit prompt, is set. A flag left behind by a view that closed badly is caught here.
    bool at_idle() {
        MenuManager& m = menu();
        return m.IsZoomedOut && !m.freeRoatation && !m.ToDoActive && !m.AtFlappy && !m.AtShop && !m.AtGift &&
               !m.AtExit;
    }
    std::vector<std::string> view_lines(const char* view) {
        // The text is kept in a named string because the filter below takes a bare pointer into
        // it, which must stay valid during the call.
        std::string v = std::string("\"view\":\"") + view + "\"";
        return trace_lines({"\"ev\":\"menu\"", v.c_str()});
    }
};

TEST_F(MenuFlowTest, BackKeyLeavesEveryViewButTheCarView) {
    for (const View& v : kViews) {
        SCOPED_TRACE(v.name);
        ASSERT_NO_FATAL_FAILURE(start_menu());
        garage().ChangeCar(true);  // browsing away: the back key shows the selected car again
        (menu().*v.enter)();
        EXPECT_FALSE(menu().IsZoomedOut);
        // Comparing with null keeps the settings view from being read through an empty member
        // pointer.
        if (v.flag) {
            EXPECT_TRUE(menu().*v.flag);
        }
        EXPECT_EQ(view_lines(v.name).size(), 1u);
        // Another view's button does nothing while this one is open.
        for (const View& other : kViews) (menu().*other.enter)();
        menu().ActivatFreeRotation();
        EXPECT_FALSE(menu().freeRoatation);
        EXPECT_STREQ(menu().view_name(), v.name);
        run_for(1.0);
        const size_t backs = sounds("back");
        press_back_key();
        EXPECT_TRUE(at_idle());
        EXPECT_EQ(sounds("back"), backs + 1);
        // ChangeCar moved currentCar on by one before the view opened, so this holds only if the
        // back key undoes the browsing.
        EXPECT_EQ(garage().currentCar, garage().selectedCar);
        EXPECT_EQ(caption(), "已选择");
        EXPECT_EQ(view_lines("Idle").size(), 2u);  // the start, and now
    }
}

TEST_F(MenuFlowTest, CarViewIgnoresTheBackKeyAndLeavesByItsButton) {
    ASSERT_NO_FATAL_FAILURE(start_menu());
    GameObject& car = *garage().allCars[0];
    ASSERT_NO_FATAL_FAILURE(tap_object(car, {0, 0.5f, 0}));
    ASSERT_TRUE(menu().freeRoatation) << "a tap on the car opens the car view";
    // Dragging the car round needs three things switched together: the touch handler, the constant
    // force, and a rig that physics may move. Leaving the view must switch all three back.
    EXPECT_TRUE(menu().camHandler->enabled());
    EXPECT_TRUE(menu().cForce->enabled());
    EXPECT_FALSE(menu().rig->is_kinematic());
    EXPECT_FALSE(showing("prevBut")) << "no car before the first";
    EXPECT_TRUE(showing("nextBut"));
    run_for(1.0);
    press_back_key();
    // A second press shows that the first did not quietly step back to the overview, where this
    // one would open the exit prompt.
    press_back_key();
    EXPECT_TRUE(menu().freeRoatation);
    EXPECT_FALSE(menu().AtExit);

    const size_t backs = sounds("back");
    ASSERT_NO_FATAL_FAILURE(press("backbutton"));
    EXPECT_TRUE(at_idle());
    EXPECT_EQ(sounds("back"), backs + 1);
    EXPECT_FALSE(menu().camHandler->enabled());
    EXPECT_FALSE(menu().cForce->enabled());
    EXPECT_TRUE(menu().rig->is_kinematic());
}

TEST_F(MenuFlowTest, BackKeyAtTheOverviewOpensAndClosesTheExitPrompt) {
    ASSERT_NO_FATAL_FAILURE(start_menu());
    press_back_key();
    EXPECT_TRUE(menu().AtExit);
    EXPECT_STREQ(menu().view_name(), "Exit");
    run_for(0.4);
    EXPECT_TRUE(showing("ExitPanel"));
    EXPECT_FALSE(showing("backbutton")) << "the prompt hides the interface";
    // The same key that opened the prompt closes it, and must not be taken as a yes to quitting.
    press_back_key();
    EXPECT_FALSE(menu().AtExit);
    run_for(0.4);
    EXPECT_FALSE(showing("ExitPanel"));
    EXPECT_TRUE(showing("backbutton"));
    EXPECT_FALSE(app().engine().quit_requested());

    // The prompt's "no" button closes it the same way.
    press_back_key();
    run_for(0.4);
    ASSERT_NO_FATAL_FAILURE(press("exitNo"));
    EXPECT_FALSE(menu().AtExit);
    run_for(0.4);
    EXPECT_FALSE(showing("ExitPanel"));
    EXPECT_FALSE(app().engine().quit_requested());
    // One closing by the key and one by the button, each leaving its own trigger in the trace.
    EXPECT_EQ(trace_lines({"\"ev\":\"trigger\"", "\"name\":\"DontExit\""}).size(), 2u);
}

TEST_F(MenuFlowTest, TapsAndTheBackKeyWaitWhileTheMenuMayNotBeTouched) {
    ASSERT_NO_FATAL_FAILURE(start_menu());
    // With this off, the car, the chest and the back key are each tried, and none may move the
    // menu out of idle.
    menu().CanInteract = false;
    ASSERT_NO_FATAL_FAILURE(tap_object(*garage().allCars[0], {0, 0.5f, 0}));
    GameObject* chest = world().find("GiftChest");
    ASSERT_NE(chest, nullptr);
    ASSERT_NO_FATAL_FAILURE(tap_object(*chest, {0, 0.5f, 0}));
    press_back_key();
    EXPECT_TRUE(at_idle());
    menu().CanInteract = true;
    // The same tap that did nothing above now works, which shows the earlier one was aimed well
    // and was refused only because of the flag.
    ASSERT_NO_FATAL_FAILURE(tap_object(*chest, {0, 0.5f, 0}));
    EXPECT_TRUE(menu().AtGift) << "a tap on the chest moves the camera there";
    EXPECT_FALSE(menu().CanTakeGift);
    // The chest is tapped again from inside its view; as it is not ready, the view stays and no
    // gift is taken.
    ASSERT_NO_FATAL_FAILURE(tap_object(*chest, {0, 0.5f, 0}));
    EXPECT_TRUE(menu().AtGift) << "a chest not ready stays shut";
}

TEST_F(MenuFlowTest, AChestReadyOpensOnTheSecondTap) {
    // The stored drive time of 75 is enough to have the gift ready as soon as the menu starts.
    ASSERT_NO_FATAL_FAILURE(start_menu({{"TotalDriveTime", 75}}));
    EXPECT_TRUE(menu().CanTakeGift);
    GameObject& chest = *world().find("GiftChest");
    const int coins = Bank::myBank->myMoney;
    ASSERT_NO_FATAL_FAILURE(tap_object(chest, {0, 0.5f, 0}));
    EXPECT_TRUE(menu().AtGift);
    EXPECT_EQ(Bank::myBank->myMoney, coins) << "the first tap only moves the camera";
    run_for(1.0);
    ASSERT_NO_FATAL_FAILURE(tap_object(chest, {0, 0.5f, 0}));
    EXPECT_FALSE(menu().CanTakeGift);
    EXPECT_EQ(Bank::myBank->myMoney, coins + 100);
    // Taking the gift starts the count over. The default of -1 tells a stored 0 from a missing
    // key.
    EXPECT_EQ(Prefs::current()->get_int("TotalDriveTime", -1), 0);
}

TEST_F(MenuFlowTest, RigEasesBackToItsRestAfterTheCarView) {
    ASSERT_NO_FATAL_FAILURE(start_menu());
    const Quat rest = menu().startRot;
    menu().ActivatFreeRotation();
    // At 3 radians a second, half a second would turn the rig about 86 degrees if nothing slowed
    // it. The check asks for just 20, which leaves room for damping.
    menu().rig->set_angular_velocity({0, 3, 0});
    run_for(0.5);
    EXPECT_GT(angle_between(menu().transform().rotation(), rest), 20.0f) << "the rig turned in the car view";
    menu().Back();
    run_for(2.0);
    EXPECT_LT(angle_between(menu().transform().rotation(), rest), 0.5f);
}

TEST_F(MenuFlowTest, RadioFadesOutInTheFloopyViewAndBackAfter) {
    ASSERT_NO_FATAL_FAILURE(start_menu());
    AudioSource& radio = *menu().radio;
    run_for(0.5);
    EXPECT_NEAR(radio.volume(), 1.0f, 1e-4f);
    menu().GoToFloopy();
    run_for(1.0);
    // Each frame keeps (1 - dt) of the way: after one second about e^-1 is left.
    EXPECT_NEAR(radio.volume(), std::pow(1.0f - float(kFrame), 60.0f), 0.01f);
    EXPECT_NEAR(radio.volume(), 0.37f, 0.02f);
    const float low = radio.volume();
    menu().Back();
    run_for(1.0);
    // The way back shrinks by the same factor: from about 0.365 the gap to full volume is 0.635, a
    // second leaves 0.37 of it, and the radio is near 0.765.
    EXPECT_NEAR(radio.volume(), 1.0f - (1.0f - low) * 0.37f, 0.02f);
}

TEST_F(MenuFlowTest, TheShopMascotWobblesAloudOnlyAtTheShop) {
    ASSERT_NO_FATAL_FAILURE(start_menu());
    run_for(3.0);
    EXPECT_EQ(sounds("wobble"), 0u) << "it wobbles all along, silently";
    menu().GoToShop();
    run_for(3.0);
    const size_t at_shop = sounds("wobble");
    // Wobbles 1.4 s apart fit at least two into 3 s, wherever in its cycle the mascot was when the
    // shop opened.
    EXPECT_GE(at_shop, 2u) << "one sound a wobble, every 1.4 s";
    press_back_key();
    run_for(3.0);
    EXPECT_EQ(sounds("wobble"), at_shop);
}

TEST_F(MenuFlowTest, PlayStartsARunAndBothWaysBackReachTheMenu) {
    ASSERT_NO_FATAL_FAILURE(start_menu());
    const size_t plays = sounds("play");
    ASSERT_NO_FATAL_FAILURE(press("playButton"));
    EXPECT_EQ(sounds("play"), plays + 1);
    // The wait ends as soon as the scene changes and gives up after 60 frames, so a load that
    // never comes fails the check below and does not hang the test.
    for (int i = 0; i < 60 && world().current_scene() != 2; ++i) frame();
    ASSERT_EQ(world().current_scene(), 2);
    ASSERT_NO_FATAL_FAILURE(take_run());
    run_for(0.5);

    // 菜单 from the pause menu: the run was paused, time stood still.
    hud().Pause();
    run_for(0.3);
    ASSERT_NO_FATAL_FAILURE(press("menu"));
    for (int i = 0; i < 60 && world().current_scene() != 1; ++i) frame();
    ASSERT_EQ(world().current_scene(), 1) << "菜单 from the pause menu";
    run_for(0.5);
    EXPECT_FALSE(maker().is_loading()) << "the cover left";
    // The pause stopped time, so a way back that forgot to start it again would leave the menu
    // frozen.
    EXPECT_EQ(time().time_scale, 1.0f);

    // And from the game-over screen.
    maker().LoadScene(2);
    for (int i = 0; i < 60 && world().current_scene() != 2; ++i) frame();
    ASSERT_NO_FATAL_FAILURE(take_run());
    run_for(0.5);
    gm().GameIsOver();
    hud().GameOver("0 km");
    run_for(1.0);
    ASSERT_NO_FATAL_FAILURE(press("menuButton"));
    // This way back is given 200 frames, where the one from the pause menu had 60.
    for (int i = 0; i < 200 && world().current_scene() != 1; ++i) frame();
    ASSERT_EQ(world().current_scene(), 1) << "菜单 from the game-over screen";
    run_for(0.5);
    EXPECT_FALSE(maker().is_loading());
    // The rig is looked up by name in the scene just loaded, so the checks read the new menu's
    // state.
    GameObject* rig = world().find("CameraRig");
    ASSERT_NE(rig, nullptr);
    EXPECT_TRUE(rig->get_component<MenuManager>()->IsZoomedOut);
    EXPECT_EQ(time().time_scale, 1.0f);
}

}  // namespace
}  // namespace qv::test
