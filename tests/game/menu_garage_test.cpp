// The garage: captions and arrows through the ten cars, buying with too few and with
// enough coins, selecting, what the save files and the scene loader keep, the stat bars
// easing to the run cars' own values, and the car view's drag rotation.
#include "menu_test_fixture.h"
#include "scenes/art/car_art.h"

namespace qv::test {
namespace {

// Browses, buys and selects cars through the garage and checks that each place which keeps the
// result agrees: the car flags, the captions, the preferences, the save files and the loader that
// picks the car for a run. One button does two jobs, buying a car first and selecting it on a
// later press, so the order of presses matters. A second group swipes across the screen in the car
// view and measures how the rig spins. There the touch must be fed one move a frame, since the
// push depends on the last move.
class GarageTest : public MenuTest {
protected:
    // Goes one car at a time, as the arrows do. The loops end only when currentCar equals `car`,
    // so it must be the index of a car that exists.
    void step_to(int car) {
        while (garage().currentCar < car) garage().ChangeCar(true);
        while (garage().currentCar > car) garage().ChangeCar(false);
    }
    std::string garage_file() { return read_file(data_file("SaveGame.harambe")); }
};

TEST_F(GarageTest, CaptionsAndArrowsFromTheFirstCarToTheLast) {
    ASSERT_NO_FATAL_FAILURE(start_menu());
    // The arrows belong to the car view, so it is opened before they are pressed.
    menu().ActivatFreeRotation();
    run_for(0.4);
    EXPECT_EQ(garage().currentCar, 0);
    EXPECT_EQ(caption(), "已选择");
    EXPECT_FALSE(garage().prevBut->active_self());
    EXPECT_TRUE(garage().nextBut->active_self());
    EXPECT_TRUE(garage().allCars[0]->active_self());
    for (int i = 1; i < kCarCount; ++i) {
        ASSERT_NO_FATAL_FAILURE(press("nextBut"));
        ASSERT_EQ(garage().currentCar, i);
        EXPECT_EQ(caption(), "买" + std::to_string(car_tuning(i).price));
        EXPECT_EQ(ui().carNameText->text(), car_tuning(i).name);
        EXPECT_EQ(ui().carSpecialtyText->text(), car_tuning(i).speciality);
        EXPECT_TRUE(garage().prevBut->active_self());
        EXPECT_EQ(garage().nextBut->active_self(), i < kCarCount - 1) << "the last car hides the next arrow";
        // Exactly one car is out at a time; a step that forgot to hide the last one would show
        // two.
        for (int k = 0; k < kCarCount; ++k) EXPECT_EQ(garage().allCars[size_t(k)]->active_self(), k == i);
    }
    for (int i = kCarCount - 2; i >= 0; --i) {
        ASSERT_NO_FATAL_FAILURE(press("prevBut"));
        ASSERT_EQ(garage().currentCar, i);
        EXPECT_EQ(garage().prevBut->active_self(), i > 0) << "the first car hides the previous arrow";
        EXPECT_TRUE(garage().nextBut->active_self());
    }
    EXPECT_EQ(caption(), "已选择");
    // One sound for each press: kCarCount - 1 steps up and as many down, 18 for ten cars.
    EXPECT_EQ(sounds("carNav"), size_t(2 * (kCarCount - 1)));
}

TEST_F(GarageTest, TooFewCoinsBuyNothingAndEnoughBuyThenSelect) {
    ASSERT_NO_FATAL_FAILURE(start_menu());
    const int price = car_tuning(1).price;
    // One coin short is the closest a purchase can come to being allowed and still be refused.
    Bank::myBank->myMoney = price - 1;
    menu().ActivatFreeRotation();
    run_for(0.4);
    step_to(1);
    ASSERT_NO_FATAL_FAILURE(press("buyButton"));
    EXPECT_EQ(Bank::myBank->myMoney, price - 1) << "nothing spent";
    EXPECT_FALSE(garage().carIds[1]->bought);
    EXPECT_EQ(caption(), "买" + std::to_string(price));
    EXPECT_EQ(sounds("buy"), 0u);
    // Taken after the refused press, so the difference found after the real purchase comes from
    // the purchase and not from the file being written for the first time.
    const std::string before = garage_file();
    ASSERT_FALSE(before.empty()) << "the garage file is written on every press";
    EXPECT_TRUE(std::filesystem::exists(data_file("Coins.pepe")));

    // The exact price must be enough, and it leaves nothing over.
    Bank::myBank->myMoney = price;
    ASSERT_NO_FATAL_FAILURE(press("buyButton"));
    EXPECT_EQ(Bank::myBank->myMoney, 0);
    EXPECT_TRUE(garage().carIds[1]->bought);
    EXPECT_FALSE(garage().carIds[1]->selected) << "buying does not select";
    EXPECT_EQ(caption(), "选择");
    EXPECT_EQ(sounds("buy"), 1u);
    EXPECT_NE(garage_file(), before);
    EXPECT_EQ(ui().coinsText->text(), "0");
    EXPECT_EQ(trace_lines({"\"ev\":\"buy\"", "\"car\":1", ("\"price\":" + std::to_string(price)).c_str()}).size(), 1u);

    // The car is bought by now, so the same button selects it and takes no more coins.
    ASSERT_NO_FATAL_FAILURE(press("buyButton"));
    EXPECT_EQ(caption(), "已选择");
    EXPECT_TRUE(garage().carIds[1]->selected);
    EXPECT_FALSE(garage().carIds[0]->selected);
    EXPECT_EQ(garage().selectedCar, 1);
    // The selection has to reach the garage, the loader that builds the run, and the stored
    // preference; missing one would bring out the wrong car in the run or at the next visit.
    EXPECT_EQ(maker().selectedCarId, 1);
    EXPECT_EQ(Prefs::current()->get_int("SelectedCar", -1), 1);
    EXPECT_EQ(sounds("selectsound"), 1u);
}

TEST_F(GarageTest, ABoughtAndSelectedCarIsThereAtTheNextVisitAndDrivesTheRun) {
    ASSERT_NO_FATAL_FAILURE(start_menu());
    Bank::myBank->myMoney = 5000;
    step_to(2);
    // The first call buys car 2 and the second selects it.
    garage().BuyCar();
    garage().BuyCar();
    step_to(5);  // browsing away does not change the selection
    // The suite's game was started with --car 3, which wins at every menu start: the
    // selection must win for the run all the same once it is made in the garage.
    ASSERT_NO_FATAL_FAILURE(start_menu({}, true));
    EXPECT_TRUE(garage().carIds[2]->bought);
    EXPECT_TRUE(garage().carIds[2]->selected);
    // The garage opens on the selected car 2, not on car 5, which was merely being looked at.
    EXPECT_EQ(garage().currentCar, 2);
    EXPECT_EQ(caption(), "已选择");
    EXPECT_TRUE(garage().allCars[2]->active_self());
    EXPECT_FALSE(garage().allCars[0]->active_self());
    // Car 2 and the first car, which needs no buying.
    EXPECT_EQ(garage().totalBoughtCars, 2);
    EXPECT_EQ(maker().selectedCarId, kBootCar);
    garage().BuyCar();  // select it again, as the player would
    // Car 2 already has its selected flag here, yet choosing it again must still reach the loader
    // and replace kBootCar.
    EXPECT_EQ(maker().selectedCarId, 2);
    menu().PlayGame();
    for (int i = 0; i < 60 && world().current_scene() != 2; ++i) frame();
    ASSERT_NO_FATAL_FAILURE(take_run());
    EXPECT_EQ(car().game_object().name(), maker().realCars[2]->name());
}

TEST_F(GarageTest, AStoredSelectionOfACarNotBoughtFallsBackToTheFirst) {
    ASSERT_NO_FATAL_FAILURE(start_menu({{"SelectedCar", 6}}));
    EXPECT_EQ(garage().selectedCar, 0);
    EXPECT_EQ(garage().currentCar, 0);
    // The fallback must set the flag as well as the index, or the caption would offer the first
    // car for selection.
    EXPECT_TRUE(garage().carIds[0]->selected);
    EXPECT_FALSE(garage().carIds[6]->selected);
    EXPECT_EQ(caption(), "已选择");
}

TEST_F(GarageTest, BarsEaseToTheRunCarsOwnValues) {
    ASSERT_NO_FATAL_FAILURE(start_menu());
    // The first car, one from the middle and the last.
    for (int id : {0, 4, 9}) {
        SCOPED_TRACE(id);
        step_to(id);
        const CarMenuId& c = *garage().carIds[size_t(id)];
        const CarController& run_car = *maker().realCars[size_t(id)]->get_component<CarController>();
        EXPECT_EQ(c.speed, run_car.speed);
        EXPECT_EQ(c.steering, run_car.turnSpeed);
        EXPECT_EQ(c.acceleration, run_car.acceleration);
        EXPECT_EQ(c.brakePower, run_car.deceleration);
        // Each target is a percentage of the garage's maximum for that stat, so a car at half the
        // maximum speed gets 50.
        const float targets[] = {c.speed / garage().maxSpeed * 100, c.acceleration / garage().maxAcc * 100,
                                 c.steering / garage().maxSteer * 100, c.brakePower / garage().maxBrake * 100};
        EXPECT_EQ(ui().speed, targets[0]);
        EXPECT_EQ(ui().acc, targets[1]);
        EXPECT_EQ(ui().steer, targets[2]);
        EXPECT_EQ(ui().brake, targets[3]);
        Slider* bars[] = {ui().speedSlider.get(), ui().accSlider.get(), ui().steerSlider.get(), ui().brakeSlider.get()};
        // Read after the car changed but before a frame ran, so it is the bar's value from the
        // previous car and the single step below can be worked out exactly.
        const float start = bars[0]->value();
        frame();
        // One frame moves a bar by dt x slidingSpeed of the remaining way.
        EXPECT_NEAR(bars[0]->value(), start + (targets[0] - start) * float(kFrame) * ui().slidingSpeed, 1e-3f);
        run_for(3.0);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(bars[k]->value(), targets[k], 0.05f) << k;
        for (int k = 0; k < 4; ++k) EXPECT_LE(targets[k], 100.0f);
    }
    // A stat at its maximum fills its bar; half the maximum fills half.
    garage().maxSpeed = garage().carIds[0]->speed;
    step_to(1);
    step_to(0);
    EXPECT_FLOAT_EQ(ui().speed, 100);
    garage().maxSpeed = garage().carIds[0]->speed * 2;
    // The garage already stands on car 0, where step_to(0) would do nothing. Going to car 1 and
    // back makes it work out the target again with the doubled maximum, s / (2 * s) * 100 = 50.
    step_to(1);
    step_to(0);
    EXPECT_FLOAT_EQ(ui().speed, 50);
}

// [SECTION] The car view's drag rotation

class DragTest : public MenuTest {
protected:
    // Positive when the rig turns the way of a swipe to the right, so multiplying by the swipe's
    // direction makes one check serve both ways.
    float spin() { return menu().rig->angular_velocity().y; }
    // From the middle of the screen, or from `from` (fractions from the bottom left).
    void drag(float dx_per_frame, int frames, Vec2 from = {0.5f, 0.5f}) {
        Vec2 p{float(input().screen_width()) * from.x, float(input().screen_height()) * from.y};
        touch_down(5, p);
        frame();
        // Each move gets a frame of its own; several moves within one frame would not be seen as
        // separate ones.
        for (int i = 0; i < frames; ++i) {
            p.x += dx_per_frame;
            touch_move(5, p);
            frame();
        }
        touch_up(5);
        frame();
    }
};

TEST_F(DragTest, ASwipeLeavesASlowSpinItsWayThatANewTouchStops) {
    for (float dir : {-1.0f, 1.0f}) {
        SCOPED_TRACE(dir < 0 ? "swipe left" : "swipe right");
        // A fresh menu for each direction, so no spin or torque is carried over from the other.
        ASSERT_NO_FATAL_FAILURE(start_menu());
        menu().ActivatFreeRotation();
        frame();
        drag(dir * 30, 8);
        // Lifting the finger must not overwrite the last move, because the push and its direction
        // are taken from it.
        EXPECT_EQ(menu().camHandler->deltaX, dir * 30);
        EXPECT_GT(spin() * dir, 0.0f) << "turning the way of the swipe";
        EXPECT_FLOAT_EQ(menu().cForce->relative_torque.y, dir * 0.04f);
        const float push = menu().cForce->torque.y;
        // 30 pixels in the last frame give a push of 10.
        EXPECT_FLOAT_EQ(push, dir * 10.0f) << "the last push is a third of the last move";
        run_for(0.5);
        // The push fades by a tenth of what is left every 0.02 s step.
        EXPECT_NEAR(menu().cForce->torque.y, push * std::pow(0.9f, 25.0f), std::fabs(push) * 0.05f);
        // By now the fading push is practically nothing; the turning that remains comes from the
        // small relative torque of 0.04.
        run_for(5.0);
        EXPECT_GT(spin() * dir, 0.0f) << "the lasting spin keeps on";
        EXPECT_LT(std::fabs(spin()), 1.0f) << "slowly";
        Vec2 c{100, 100};
        touch_down(6, c);
        frame();
        EXPECT_EQ(spin(), 0.0f) << "a new touch stops it";
        // Stopping the spin alone would not last: the relative torque must go too, or it would
        // start the rig turning again.
        EXPECT_EQ(menu().cForce->relative_torque.y, 0.0f);
        touch_up(6);
        frame();
    }
}

TEST_F(DragTest, HoldingStillBrakesAndOnlyTheFirstFingerCounts) {
    ASSERT_NO_FATAL_FAILURE(start_menu());
    menu().ActivatFreeRotation();
    frame();
    Vec2 p{600, 300};
    touch_down(5, p);
    frame();
    p.x += 40;
    touch_move(5, p);
    frame();
    frame();  // still: a tenth of the speed
    menu().rig->set_angular_velocity({0, 2, 0});
    // The finger has not moved, so the speed of 2 drops to about 0.2, under the limit of 0.25.
    frame();
    EXPECT_LT(std::fabs(spin()), 0.25f);
    EXPECT_EQ(menu().cForce->torque.y, 0.0f);
    // A second finger sliding about changes nothing while the first stays still.
    menu().rig->set_angular_velocity({0, 2, 0});
    touch_down(6, {200, 200});
    frame();
    touch_move(6, {400, 200});
    frame();
    EXPECT_EQ(menu().cForce->torque.y, 0.0f);
    // Still the first finger's last move of 40. Had the second finger been read, its slide would
    // have put 200 here.
    EXPECT_EQ(menu().camHandler->deltaX, 40.0f);
    touch_up(6);
    touch_up(5);
    frame();
}

TEST_F(DragTest, OutsideTheCarViewNoTouchTurnsTheRig) {
    ASSERT_NO_FATAL_FAILURE(start_menu());
    const Quat rest = menu().transform().rotation();
    // Six moves of 40 make a swipe of 240 pixels, more than enough to turn the rig if the handler
    // were listening.
    drag(40, 6, {0.85f, 0.75f});  // over the sky, where a press hits nothing
    run_for(1.0);
    EXPECT_TRUE(menu().IsZoomedOut);
    EXPECT_FALSE(menu().camHandler->enabled());
    EXPECT_LT(angle_between(menu().transform().rotation(), rest), 0.01f);
}

}  // namespace
}  // namespace qv::test
