// The run HUD and effects hub on the real run: the double-coins offer and its payment, the
// rays that stand still while paused, stars, the power button, pause and the restart, the
// throttle hint; and the faults found by playing: shadows switch, blur after 继续, views
// while paused, the loading cover over an early pause, the zoom of every view.
#include <cmath>

#include "platform/render/blur_effect.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/ui/text.h"
#include "progress/bank.h"
#include "progress/progress_manager.h"
#include "run/car_body.h"
#include "run_test_fixture.h"
#include "services/share_image.h"

namespace qv::test {
namespace {

// Helpers for a real run that each test starts with start_run. Some tests start a new run for
// every case, so the helpers look their objects up on each call and keep no pointers between
// calls.
class HudTest : public RunTest {
protected:
    CarBody& body() { return *car().game_object().get_component_in_children<CarBody>(); }
    // Kills the car where it stands by calling Die directly, so a test needs no hole or crash on
    // the road.
    void die() { car().Die(car_pos(), false, true, "Hole"); }
    float rays_angle() { return hud().rays->transform().local_euler_angles().z; }
    // A view that has no blur component counts as not blurred, the same as one whose component is
    // switched off.
    bool blurred(int view) {
        auto* b = rig().cams[size_t(view)]->get_component_in_children<BlurEffect>(true);
        return b && b->enabled();
    }
    // Press and release each get a frame of their own, so the key is up again on return and
    // another call makes a fresh press.
    void escape() {
        key(Key::kEscape, true);
        frame();
        key(Key::kEscape, false);
        frame();
    }
};

// [SECTION] Game over

TEST_F(HudTest, DoubleCoinsOfferedFromTenCoinsAndPaidOnce) {
    // 9 and 10 stand on either side of the limit; 25 shows that the doubling works above it too.
    struct Case {
        int coins;
        bool offered;
    } cases[] = {{9, false}, {10, true}, {25, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.coins << " coins");
        ASSERT_NO_FATAL_FAILURE(start_run());
        // Keeps traffic from ending the run before the coins are in place; the flag is cleared
        // again just before the death the test wants.
        immortal();
        ProgressManager::progress->collectedCoins = c.coins;
        // The coins were written straight into the field, so the HUD's text is brought up to date
        // by hand.
        hud().UpdateCoinsText();
        car().immortal = false;
        die();
        EXPECT_EQ(hud().roundCoins, c.coins);
        EXPECT_EQ(hud().tCoins->text(), std::to_string(c.coins));
        // The score comes in 0.2 scaled seconds later, stretched by the slow motion.
        for (int i = 0; i < 300 && trace_lines({"\"name\":\"ScoreIn\""}).empty(); ++i) frame();
        // The wait above gives up after 300 frames, so this tells a score that never came in from
        // an offer that is wrongly hidden.
        ASSERT_EQ(trace_lines({"\"name\":\"ScoreIn\""}).size(), 1u);
        EXPECT_EQ(hud().coin2xButton->active_self(), c.offered);
        if (!c.offered) continue;
        Bank& bank = *Bank::myBank;
        // Read after the death, so only what the doubling adds is measured: with 10 coins the text
        // goes to 20 and the bank gains 10, not 20.
        const int before = bank.myMoney;
        hud().Give2xCoins();
        EXPECT_EQ(hud().tCoins->text(), std::to_string(2 * c.coins));
        EXPECT_EQ(bank.myMoney, before + c.coins);
        EXPECT_FALSE(hud().coin2xButton->active_self());
        EXPECT_FALSE(trace_lines({"\"ev\":\"file\",\"name\":\"Coins.pepe\""}).empty());
        // A hidden offer asks for nothing.
        hud().GetDoubleCoins();
        EXPECT_EQ(bank.myMoney, before + c.coins);
    }
}

TEST_F(HudTest, RaysTurnWithScaledTimeOnlyAndTheScreenshotIsTaken) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    die();
    run_for(1);
    ASSERT_TRUE(hud().rays->active_in_hierarchy());
    const float a = rays_angle();
    run_for(0.5);
    EXPECT_NE(rays_angle(), a) << "spinning";
    // Stopped time (the pause menu's time scale) stops them.
    time().time_scale = 0;
    // No frame has run since the scale was set to 0, so this is the angle at which the rays
    // stopped. The half second that follows still runs its frames; only scaled time stands still.
    const float b = rays_angle();
    run_for(0.5);
    EXPECT_FLOAT_EQ(rays_angle(), b);
    time().time_scale = 1;
    ShareImage* sharer = hud().share_image();
    ASSERT_NE(sharer, nullptr);
    ASSERT_NE(sharer->prepared(), nullptr) << "the share request is ready after the death";
    EXPECT_EQ(sharer->prepared()->type(), "image/jpeg");
    EXPECT_NE(sharer->prepared()->extra(intent::kExtraText).find("Beat My HighScore of 0"), std::string::npos);
}

TEST_F(HudTest, RestartTwiceWithinTheCoverLoadsOnce) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    run_for(0.3);
    die();
    run_for(0.5);
    hud().Restart();
    run_for(0.1);
    // Comes 0.1 s after the first call, while that restart is still waiting to load.
    hud().Restart();
    EXPECT_FALSE(gm().IsPaused);
    EXPECT_FLOAT_EQ(time().time_scale, 1);
    // Runs past the wait, so a load queued by the second call would show up as a third scene line.
    run_for(0.6);
    EXPECT_EQ(trace_lines({"\"ev\":\"scene\"", "\"index\":2"}).size(), 2u) << "this run's and one restart";
}

// [SECTION] Stars and the power button

TEST_F(HudTest, PowerIconMatchesThePowerAndTheButtonWaitsForItsAnimation) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    immortal();
    struct Case {
        int pow;
        GameObject* icon;
    } cases[] = {{1, hud().pJump.get()}, {2, hud().pNos.get()}, {3, hud().pShoot.get()},
                 {4, hud().pFly.get()},  {5, hud().pCoin.get()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pow);
        // No power is picked up here, so the car's side of it is set by hand to match the icon
        // asked for.
        car().selectedPow = c.pow;
        car().hasPower = true;
        hud().RunPowerWheel(c.pow);
        EXPECT_TRUE(c.icon->active_self());
        EXPECT_FALSE(hud().powerReady) << "not before the button has popped up";
        run_for(0.5);
        EXPECT_TRUE(hud().powerReady) << "raised by the pop-up's end";
        hud().HidePowerUI();
        EXPECT_FALSE(c.icon->active_self());
        EXPECT_FALSE(hud().powerReady);
        run_for(0.3);
    }
    // In a jump the button does nothing and the icon stays.
    hud().RunPowerWheel(4);
    car().selectedPow = 4;
    car().hasPower = true;
    run_for(0.5);
    // The power is ready by now, so the jump alone can be what holds UsePower back.
    car().Jump();
    ASSERT_TRUE(car().IsJumping);
    hud().UsePower();
    EXPECT_TRUE(hud().pFly->active_self());
    EXPECT_TRUE(car().hasPower);
    // Long enough for the jump to end; the same call then spends the power and hides the icon.
    run_for(1.3);
    hud().UsePower();
    EXPECT_FALSE(hud().pFly->active_self());
    EXPECT_FALSE(car().hasPower);
}

TEST_F(HudTest, FourthStarDoesNothing) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    // Called before the third star on purpose: once that has shown the frame and played its sound,
    // a fourth that did the same would be harder to tell apart.
    hud().AddStar(4);
    EXPECT_TRUE(trace_lines({"\"clip\":\"popoUp\""}).empty());
    EXPECT_FALSE(hud().heliFrame->active_self());
    hud().AddStar(3);
    EXPECT_EQ(trace_lines({"\"clip\":\"popoUp\""}).size(), 1u);
    EXPECT_TRUE(hud().heliFrame->active_self());
}

TEST_F(HudTest, ThrottleHintPulsesUntilTheFirstPress) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    GameObject& hint = *hud().throttleHint;
    run_for(0.3);
    EXPECT_TRUE(hint.active_self());
    // Two samples 0.1 s apart must differ; the test leaves the size and speed of the pulse open.
    const float s = hint.transform().local_scale().x;
    run_for(0.1);
    EXPECT_NE(hint.transform().local_scale().x, s) << "pulsing";
    key(Key::kUp, true);
    frame();
    frame();
    EXPECT_FALSE(hint.active_self());
    key(Key::kUp, false);
    run_for(0.2);
    EXPECT_FALSE(hint.active_self()) << "gone for the run";
}

// [SECTION] Faults found by playing

TEST_F(HudTest, ShadowSwitchReachesTheRunsSun) {
    // This first run only brings the progress manager into being. The switch is then set before
    // each further start, so the sun must pick it up as the run loads.
    ASSERT_NO_FATAL_FAILURE(start_run());  // the game, with its progress manager
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "shadows on" : "shadows off");
        ProgressManager::progress->IsShadowOn = on;
        ASSERT_NO_FATAL_FAILURE(start_run());
        Light* sun = FxManager::fxMan->bulb.get();
        ASSERT_NE(sun, nullptr);
        EXPECT_EQ(sun->shadows() == ShadowMode::none, !on);
    }
    // The last pass leaves shadows off, so the setting is put back for whatever reads this manager
    // next.
    ProgressManager::progress->IsShadowOn = true;
}

TEST_F(HudTest, ResumeClearsTheBlurHoweverThePauseBegan) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    run_for(0.2);
    const int view = rig().camId;
    escape();
    ASSERT_TRUE(gm().IsPaused);
    EXPECT_TRUE(blurred(view));
    hud().Continue();  // the on-screen 继续, not the back key
    EXPECT_FALSE(gm().IsPaused);
    EXPECT_FALSE(blurred(view));
}

TEST_F(HudTest, ViewDoesNotChangeWhilePaused) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    run_for(0.2);
    const int view = rig().camId;
    hud().Pause();
    // Both ways to change the view are tried while paused: the direct call and the C key.
    rig().ChangeCam();
    key(Key::kC, true);
    frame();
    key(Key::kC, false);
    frame();
    EXPECT_EQ(rig().camId, view);
    // -1 is the fallback given here, so getting it back means the key was never written.
    EXPECT_EQ(Prefs::current()->get_int("CameraId", -1), -1) << "nothing stored";
    hud().Continue();
    rig().ChangeCam();
    // The view after the last one is 0 again.
    EXPECT_EQ(rig().camId, (view + 1) % int(rig().cams.size()));
}

TEST_F(HudTest, PauseAtTheVeryStartStillLiftsTheLoadingCover) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    ASSERT_TRUE(maker().is_loading()) << "the cover is still up at the run's first frame";
    // No frame has run since the check above, so the pause begins with the cover fully in place.
    hud().Pause();
    run_for(0.2);
    EXPECT_FALSE(maker().is_loading()) << "the cover's wait runs on real time";
    EXPECT_FLOAT_EQ(time().time_scale, 0);
}

TEST_F(HudTest, EveryViewZoomsWithTheThrottle) {
    for (int view : {0, 1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "view " << view);
        ASSERT_NO_FATAL_FAILURE(start_run(kBootCar, {{"CameraId", view}}));
        immortal();
        run_for(0.2);
        Camera* cam = rig().cams[size_t(view)]->get_component_in_children<Camera>(true);
        ASSERT_NE(cam, nullptr);
        // An orthographic camera zooms by its size and a perspective one by its field of view.
        // Both grow when zooming out, so one comparison serves every view.
        auto zoom = [&] { return cam->orthographic() ? cam->orthographic_size() : cam->field_of_view(); };
        // Relative to the car's body, so the driving itself does not count.
        auto reach = [&] {
            return distance(cam->transform().position(), car().body->transform().position());
        };
        const float z0 = zoom(), r0 = reach();
        key(Key::kUp, true);
        run_for(4);
        EXPECT_GT(zoom(), z0 * 1.05f) << "zooms out on the throttle";
        // View 1 is held to the zoom alone; its distance from the car is not checked.
        if (view != 1) {
            EXPECT_GT(std::fabs(reach() - r0), 0.2f) << "and the dolly moves it";
        }
        key(Key::kUp, false);
        run_for(6);
        // The same 5% line is used both ways: a zoom of 60 at rest must pass 63 on the throttle
        // and fall back below it when coasting.
        EXPECT_LT(zoom(), z0 * 1.05f) << "and back in when coasting";
    }
}

TEST_F(HudTest, ChaseViewSitsOnItsGoalAndOthersLag) {
    for (int view : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "view " << view);
        ASSERT_NO_FATAL_FAILURE(start_run(kBootCar, {{"CameraId", view}}));
        immortal();
        // Taken while the car still stands, so it is the gap the rig would keep if it followed
        // rigidly. Subtracting it from the car's later position gives the goal the lag is measured
        // against.
        const Vec3 offset = car().body->transform().parent()->position() - rig().transform().position();
        key(Key::kUp, true);
        run_for(3);
        Vec3 goal = car().game_object().transform().child(0).position() - offset;
        float lag = distance(goal, rig().transform().position());
        if (view == 1)
            EXPECT_LT(lag, 1e-3f);
        else
            EXPECT_GT(lag, 0.05f);
    }
}

TEST_F(HudTest, SecondShakeRestartsTheHalfSecond) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    immortal();
    run_for(0.2);
    Transform& view = rig().cams[size_t(rig().camId)]->transform();
    // The view's resting place in its parent's space, which is why local positions are compared
    // below.
    const Vec3 rest = rig().camPoses[size_t(rig().camId)];
    rig().Shake();
    run_for(0.3);
    rig().Shake();
    // Counted from the first shake, this ends at 0.7 s: the first alone would have stopped at 0.5,
    // while the second, begun at 0.3, lasts until 0.8. The next check falls at 0.9, when both are
    // over.
    run_for(0.4);
    EXPECT_GT(distance(view.local_position(), rest), 1e-4f) << "still shaking 0.7 s after the first";
    run_for(0.2);
    EXPECT_LT(distance(view.local_position(), rest), 1e-5f) << "at rest after the second's 0.5 s";
}

}  // namespace
}  // namespace qv::test
