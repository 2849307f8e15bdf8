// Crashes, craze mode and near misses on the real run: the car body's tag table, the
// death's fixed order read back from the trace, a wreck hit again, the craze meter's
// length, and the near-miss sign that waits to see whether the car survives.
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/camera.h"
#include "platform/ui/text.h"
#include "progress/bank.h"
#include "progress/progress_manager.h"
#include "run/car_body.h"
#include "run/near_miss.h"
#include "run_test_fixture.h"
#include "world/my_pool_new.h"
#include "world/traffic_car.h"

namespace qv::test {
namespace {

// Feeds colliders straight into the car body's trigger handler during a started run, then reads
// the outcome from live objects and from the trace. Most tests build a tagged object, touch it and
// check flags, money or how often an event was traced; stacked coin touches fill the meter for
// craze mode. The run must be started first, because the helpers reach into the current run's car,
// world and traffic pool. Where a test starts a second run, its trace counts begin again from that
// start.
class CrashTest : public RunTest {
protected:
    // Looked up on each call, so a test that starts a second run gets the new car's body and not a
    // reference into the old one.
    CarBody& body() { return *car().game_object().get_component_in_children<CarBody>(); }
    NearMiss& sensor() { return *car().game_object().get_component_in_children<NearMiss>(); }

    // A stand-in for what the car meets: a tagged trigger box, with a kinematic body
    // when asked, placed ahead of the car so that nothing reaches it by itself.
    Collider& thing(const char* tag, bool with_body = false, Vec3 at = {0, 0, 300}) {
        GameObject& o = world().create(std::string("Test") + tag);
        o.set_tag(tag);
        o.transform().set_position(at);
        auto& box = o.add_component<BoxCollider>();
        box.set_size({1, 1, 1});
        // A trigger by default; the traffic test relies on this when it checks that a pushed
        // object has turned solid.
        box.set_is_trigger(true);
        if (with_body) o.add_component<Rigidbody>().set_is_kinematic(true);
        return box;
    }
    // A pool traffic car driving, far from the car.
    GameObject& traffic_car() {
        // Moved before it is switched on, so an idle pool car is never active at its old place.
        GameObject& c = *MyPoolNew::poolNew->cars[0];
        c.transform().set_position({0, 0, 300});
        c.set_active(true);
        return c;
    }
    // Calls the handler directly, with no physics step, which is why tests can check most results
    // before running a single frame.
    void touch(Collider& c) { body().on_trigger_enter(c); }
    void coins(int n) {
        Collider& coin = thing("Coin");
        for (int i = 0; i < n; ++i) {
            // A pickup switches the coin off, so the one object is switched on again before each
            // touch and serves for any count.
            coin.game_object().set_active(true);
            touch(coin);
        }
    }
    // A hundred coins fill the meter exactly. A failed ASSERT here returns only from this helper,
    // so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void go_crazy() {
        coins(100);
        ASSERT_FALSE(body().can_go_crazy());
        ASSERT_TRUE(car().DontDie);
    }
    // Everything traced since the run started, in order, as one string.
    std::string trace_text() {
        std::string s;
        // Joined in trace order, so a larger offset in the string means a later event.
        for (const std::string& l : trace_lines({"\"ev\""})) s += l + "\n";
        return s;
    }
};

// [SECTION] The tag table

TEST_F(CrashTest, TrafficCarTouchedInCrazeModeIsExplodedAndTheCarLives) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    ASSERT_NO_FATAL_FAILURE(go_crazy());
    GameObject& other = traffic_car();
    TrafficCar& tc = *other.get_component<TrafficCar>();
    // This collider sits on an object that has a TrafficCar component, unlike the bare tagged
    // boxes from thing, so the touch takes the traffic car path.
    touch(*other.get_component<Collider>());
    EXPECT_TRUE(car().IsAlive);
    EXPECT_FALSE(tc.IsAlive) << "blown away instead";
    EXPECT_TRUE(trace_lines({"\"ev\":\"death\""}).empty());
    EXPECT_EQ(trace_lines({"\"ev\":\"crash\""}).size(), 1u);
}

TEST_F(CrashTest, TrafficTaggedObjectWithoutATrafficCarKillsAndIsPushedWhenItHasABody) {
    // Each pass starts its own run, since the first touch leaves the car dead.
    for (bool with_body : {true, false}) {
        SCOPED_TRACE(with_body ? "with a body" : "without a body");
        ASSERT_NO_FATAL_FAILURE(start_run());
        Collider& block = thing("TrafficCar", with_body);
        touch(block);
        EXPECT_FALSE(car().IsAlive);
        EXPECT_STREQ(car().death_cause(), "TrafficCar");
        // Only the object with a Rigidbody can be pushed; without one, the death and its cause are
        // all there is to check.
        if (with_body) {
            EXPECT_FALSE(block.game_object().get_component<Rigidbody>()->is_kinematic());
            EXPECT_FALSE(block.is_trigger()) << "solid, so it tumbles off the road";
        }
    }
}

TEST_F(CrashTest, WagonTouchedInCrazeModeFliesOffDetachedAndTheCarLives) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    ASSERT_NO_FATAL_FAILURE(go_crazy());
    GameObject& train = world().create("TestTrain");
    Collider& wagon = thing("Train", true);
    // Given a parent first, so that the null parent checked at the end proves a detachment and not
    // just the starting state.
    wagon.transform().set_parent(&train.transform());
    touch(wagon);
    EXPECT_TRUE(car().IsAlive);
    EXPECT_FALSE(wagon.game_object().get_component<Rigidbody>()->is_kinematic());
    EXPECT_EQ(wagon.transform().parent(), nullptr);
}

TEST_F(CrashTest, CoinPaysAlwaysAndFillsTheMeterOnlyOnTheGround) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    Bank& bank = *Bank::myBank;
    ProgressManager& pm = *ProgressManager::progress;
    // Taken as baselines because the tests compare gains, not totals: one coin on the ground and
    // one in the air make two.
    const int money = bank.myMoney, collected = pm.collectedCoins;
    coins(1);
    EXPECT_FLOAT_EQ(body().craze_power(), 1);
    car().Jump();
    ASSERT_TRUE(car().IsJumping);
    Collider& coin = thing("Coin");
    // Touched by hand and not through coins, so the test keeps the collider and can see that the
    // pickup switched it off.
    touch(coin);
    EXPECT_FALSE(coin.game_object().active_self()) << "picked up";
    EXPECT_EQ(bank.myMoney, money + 2);
    EXPECT_EQ(pm.collectedCoins, collected + 2);
    EXPECT_FLOAT_EQ(body().craze_power(), 1) << "a coin in the air adds nothing to the meter";
    EXPECT_EQ(hud().coinsText->text(), std::to_string(pm.collectedCoins));
    EXPECT_EQ(trace_lines({"\"ev\":\"coin\""}).size(), 2u);
}

TEST_F(CrashTest, BoxPickedWhileAPowerIsHeldOnlyPlaysTheSound) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    FxManager& fx = *FxManager::fxMan;
    Collider& first = thing("Pick");
    touch(first);
    ASSERT_TRUE(car().hasPower);
    const int held = car().selectedPow;
    EXPECT_EQ(fx.powerUp.get(), &first.game_object()) << "lifted away";
    // A second box while the first is still rising: no sound, no new power.
    Collider& second = thing("Pick");
    // The first box is still active here, and that alone makes this touch do nothing; the same box
    // is accepted below once the first is off.
    touch(second);
    EXPECT_EQ(trace_lines({"\"clip\":\"pow\""}).size(), 1u);
    // Once the first is gone, the next box sounds but the held power stays.
    first.game_object().set_active(false);
    touch(second);
    EXPECT_EQ(trace_lines({"\"clip\":\"pow\""}).size(), 2u);
    EXPECT_EQ(fx.powerUp.get(), &second.game_object());
    EXPECT_EQ(car().selectedPow, held);
    // Three touches, two sounds, but a single selection: the power is chosen only when none is
    // held.
    EXPECT_EQ(trace_lines({"\"ev\":\"power\"", "\"select\""}).size(), 1u);
}

TEST_F(CrashTest, ThreeStarsCallTheHelicopterOnceAndAFourthHitChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    Collider& npc = thing("NPC");
    // One collider is enough, since a hit on a person does not depend on the object being switched
    // on again. The count runs on to 4 while the stars stop at 3.
    for (int i = 0; i < 4; ++i) touch(npc);
    EXPECT_EQ(body().npcs_killed(), 4);
    auto stars = trace_lines({"\"ev\":\"star\""});
    ASSERT_EQ(stars.size(), 3u);
    EXPECT_NE(stars[2].find("\"n\":3"), std::string::npos);
    EXPECT_TRUE(hud().heliFrame->active_self());
    EXPECT_EQ(trace_lines({"\"ev\":\"helicopter\"", "\"what\":\"arrive\""}).size(), 1u);
    for (int i = 1; i <= 3; ++i) {
        // The closing quote is part of the pattern, so each search matches one exact trigger name.
        std::string name = "\"name\":\"Star" + std::to_string(i) + "\"";
        EXPECT_EQ(trace_lines({"\"ev\":\"trigger\"", name.c_str()}).size(), 1u) << i;
    }
    // People hit in craze mode count for nothing.
    ASSERT_NO_FATAL_FAILURE(start_run());
    ASSERT_NO_FATAL_FAILURE(go_crazy());
    touch(thing("NPC"));
    EXPECT_EQ(body().npcs_killed(), 0);
}

TEST_F(CrashTest, HoleKillsWithoutAnExplosionAndNotWhileJumping) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    Collider& hole = thing("Hole");
    car().Jump();
    touch(hole);
    EXPECT_TRUE(car().IsAlive) << "a jump carries the car over";
    // Long enough for the jump to end; the assert after it makes sure the second touch really
    // tests a car on the ground.
    run_for(1.3);
    ASSERT_FALSE(car().IsJumping);
    touch(hole);
    EXPECT_FALSE(car().IsAlive);
    EXPECT_TRUE(trace_lines({"\"clip\":\"explosion"}).empty());
    auto deaths = trace_lines({"\"ev\":\"death\""});
    ASSERT_EQ(deaths.size(), 1u);
    EXPECT_NE(deaths[0].find("\"cause\":\"Hole\""), std::string::npos);
}

// [SECTION] The death

TEST_F(CrashTest, DeathRunsItsStepsInTheirOrder) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    coins(3);
    touch(thing("TrafficCar"));
    // Slow motion asked for, the physics step shortened, the camera cycling set up.
    EXPECT_FLOAT_EQ(gm().target_time_scale(), 0.1f);
    EXPECT_FLOAT_EQ(time().fixed_delta_time, 0.002f);
    EXPECT_TRUE(gm().GameOver);
    // The round's total keeps the 3 coins although the running count is already 0, so it has to be
    // taken before the bookkeeping clears that count.
    EXPECT_EQ(hud().roundCoins, 3);
    EXPECT_EQ(ProgressManager::progress->collectedCoins, 0) << "cleared by the bookkeeping";

    const std::string t = trace_text();
    const char* steps[] = {
        "\"ev\":\"death\"",                     // the wreck
        "\"clip\":\"explosion",                 // its blast
        "\"key\":\"TotalDriveTime\"",           // GameIsOver
        "\"name\":\"GameOver\"",                // the HUD's screen
        "\"name\":\"PowOut\"",
        "\"ev\":\"gameover\"",                  // the results go in
        "\"key\":\"TodaysCoins\"",              // UpdateProgressPrefs
        "\"key\":\"TodaysCrashes\"",
        "\"ev\":\"file\",\"name\":\"Coins.pepe\"",  // SaveCoins, last
    };
    size_t at = 0;
    for (const char* s : steps) {
        // Each search starts where the last step was found, so a step traced only before its
        // predecessor is reported missing. Other events may lie in between.
        size_t found = t.find(s, at);
        ASSERT_NE(found, std::string::npos) << s << " missing or out of order in\n" << t;
        at = found;
    }
    // The car has not moved since the start, so the distance is 0, and the 3 coins show that the
    // results went in before the count was cleared.
    EXPECT_NE(t.find("\"ev\":\"gameover\",\"distance\":0,\"coins\":3"), std::string::npos) << t;
}

// The coins file is written at the death; a coin the wreck slides over afterwards is
// paid all the same and must be on disk too.
TEST_F(CrashTest, CoinPaidAfterTheDeathReachesTheCoinsFile) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    coins(2);
    touch(thing("TrafficCar"));
    ASSERT_TRUE(gm().GameOver);
    Bank& bank = *Bank::myBank;
    const int after_death = bank.myMoney;
    coins(1);
    EXPECT_EQ(bank.myMoney, after_death + 1);
    // Wiped in memory first, so the amount seen after loading can only have come from the file.
    bank.myMoney = 0;
    ProgressManager::progress->LoadCoins();
    EXPECT_EQ(bank.myMoney, after_death + 1) << "what the file holds";
}

TEST_F(CrashTest, DistanceIsTruncatedWhileTheHudRounds) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    // The position is 72, which counts as (72 - 7.5) / 5 = 12.9: the HUD shows 13, while the
    // stored best and the trace hold 12.
    car().transform().set_position({0, 0, 7.5f + 12.9f * 5});
    // One frame passes before the touch so the run can take in the new position.
    frame();
    touch(thing("Hole"));
    EXPECT_EQ(hud().tDist->text(), "13");
    EXPECT_EQ(Prefs::current()->get_int("longestDist"), 12);
    EXPECT_EQ(trace_lines({"\"ev\":\"gameover\",\"distance\":12"}).size(), 1u);
    // A first run beats no best: the badge is up with the game-over screen.
    EXPECT_TRUE(gm().newBest->active_self());
}

TEST_F(CrashTest, NoNewBestNoBadge) {
    // A best of 50 is stored beforehand and the car dies where it started, so the record must stay
    // untouched.
    ASSERT_NO_FATAL_FAILURE(start_run(kBootCar, {{"longestDist", 50}}));
    touch(thing("Hole"));
    EXPECT_FALSE(gm().newBest->active_self());
    EXPECT_EQ(Prefs::current()->get_int("longestDist"), 50);
}

TEST_F(CrashTest, WreckHitAgainBurnsAndShakesButTheRunEndsOnce) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    Collider& block = thing("TrafficCar");
    touch(block);
    run_for(0.2);
    // Counts the fires on the car's body by object name, so its other particle systems do not
    // disturb the number.
    auto fires = [&] {
        std::vector<ParticleSystem*> all;
        car().body->get_components_in_children<ParticleSystem>(all, true);
        int n = 0;
        for (auto* ps : all) n += ps->game_object().name() == "FirePs";
        return n;
    };
    EXPECT_EQ(fires(), 1);
    // A second hit adds one fire and one blast, but the death, the results and the game-over
    // screen must each stay at a single trace line.
    touch(thing("TrafficCar"));
    EXPECT_EQ(fires(), 2);
    EXPECT_EQ(trace_lines({"\"clip\":\"explosion"}).size(), 2u);
    EXPECT_EQ(trace_lines({"\"ev\":\"gameover\""}).size(), 1u);
    EXPECT_EQ(trace_lines({"\"name\":\"GameOver\""}).size(), 1u);
    EXPECT_EQ(trace_lines({"\"ev\":\"death\""}).size(), 1u);
}

// [SECTION] Craze mode

TEST_F(CrashTest, HundredCoinsStartCrazeModeThatLastsTenSecondsAndATenthPerCoin) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    // Read before craze mode multiplies them, both to check the factors and to prove later that
    // the exact values come back.
    const float acc = car().acceleration, dec = car().deceleration, xr = car().maxXR;
    // One short of the threshold: the meter must not trigger at 99.
    coins(99);
    EXPECT_TRUE(body().can_go_crazy());
    EXPECT_TRUE(trace_lines({"\"ev\":\"craze\""}).empty());
    coins(1);
    EXPECT_FALSE(body().can_go_crazy());
    EXPECT_FLOAT_EQ(car().acceleration, acc * 10);
    EXPECT_FLOAT_EQ(car().deceleration, dec * 3);
    EXPECT_EQ(trace_lines({"\"name\":\"GoCrazy\""}).size(), 1u);
    EXPECT_EQ(trace_lines({"\"name\":\"ScaleUp\""}).size(), 1u);
    // Twenty more coins during craze mode: 12 s in all.
    coins(20);
    // No frame has run since the hundredth coin, so this is also the moment craze mode began. The
    // 30 s limit makes a mode that never ends fail the check below and not hang the test.
    const double on = time().time;
    while (!body().can_go_crazy() && time().time - on < 30) frame();
    // 10 s plus 20 coins at 0.1 s each gives 12 s, with two frames of slack for where the frames
    // fall.
    EXPECT_NEAR(time().time - on, 12.0, 2 * kFrame);
    EXPECT_EQ(trace_lines({"\"ev\":\"craze\",\"on\":false"}).size(), 1u);
    // Half a second more of invincibility while the car shrinks back.
    EXPECT_TRUE(car().DontDie);
    run_for(0.5 + kFrame);
    EXPECT_FALSE(car().DontDie);
    EXPECT_FLOAT_EQ(car().acceleration, acc);
    EXPECT_FLOAT_EQ(car().deceleration, dec);
    EXPECT_FLOAT_EQ(car().maxXR, xr);
    EXPECT_FLOAT_EQ(body().craze_power(), 0);
}

// [SECTION] Near misses

TEST_F(CrashTest, NearMissShowsTheSignOnlyIfTheCarIsStillAliveAfterThreeTenths) {
    for (bool crash : {false, true}) {
        SCOPED_TRACE(crash ? "then crashes" : "clean pass");
        ASSERT_NO_FATAL_FAILURE(start_run());
        Collider& other = *traffic_car().get_component<Collider>();
        sensor().on_trigger_enter(other);
        EXPECT_TRUE(sensor().near_a_car());
        EXPECT_EQ(trace_lines({"\"clip\":\"horn\""}).size(), 1u);
        sensor().on_trigger_exit(other);
        run_for(0.1);
        // The crash comes 0.1 s after the other car has left the sensor, inside the 0.3 s wait, so
        // the sign must be dropped. On a clean pass the next 0.5 s carry the test well beyond the
        // wait.
        if (crash) touch(thing("TrafficCar"));
        run_for(0.5);
        size_t shown = trace_lines({"\"name\":\"ShowEmoji\""}).size();
        EXPECT_EQ(shown, crash ? 0u : 1u);
        // The whip sound and the near-miss event go with the sign: all three appear once or not at
        // all.
        EXPECT_EQ(trace_lines({"\"clip\":\"whip\""}).size(), shown);
        EXPECT_EQ(trace_lines({"\"ev\":\"nearmiss\""}).size(), shown);
    }
}

// [SECTION] The car's parts

TEST_F(CrashTest, EveryCarsBodyFindsItsCarThreeLevelsUp) {
    ASSERT_NO_FATAL_FAILURE(start_run(5));
    EXPECT_EQ(body().controller.get(), &car()) << "the run's copy finds its own car";
    for (const Ref<GameObject>& t : maker().realCars) {
        CarBody* b = t->get_component_in_children<CarBody>(true);
        ASSERT_NE(b, nullptr) << t->name();
        const Transform* up = &b->transform();
        // Stops early when a parent is missing, so a body nested too shallowly gives null and
        // fails the assert without a bad dereference.
        for (int i = 0; i < 3 && up; ++i) up = up->parent();
        ASSERT_NE(up, nullptr) << t->name();
        EXPECT_EQ(&up->game_object(), t.get()) << t->name();
        EXPECT_TRUE(b->game_object().compare_tag("CarBody"));
        EXPECT_NE(b->game_object().get_component_in_children<NearMiss>(true), nullptr) << t->name();
    }
}

}  // namespace
}  // namespace qv::test
