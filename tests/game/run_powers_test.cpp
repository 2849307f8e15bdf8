// The car's powers on the real run: the draw from a box, jump and flight (also refused in
// craze mode), the boost's factors undone also across craze mode, the missile volley and
// its rack, missiles on traffic, the magnet's early end, and the bomb car's shots.
#include <algorithm>
#include <cmath>

#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "hazards/train_control.h"
#include "progress/progress_manager.h"
#include "run/car_body.h"
#include "run/missile.h"
#include "run_test_fixture.h"
#include "world/my_pool_new.h"
#include "world/traffic_car.h"

namespace qv::test {
namespace {

// Gives the car a power, steps the game frame by frame and compares the car's fields, its missile
// racks and the trace with what the power should do. Most tests go through use(), which fills the
// car's power slot by hand and spends it at once, so neither a box nor the HUD button takes part.
// start_run builds a new run and moves the trace mark, so tests whose cases must not affect each
// other call it in each round and their counts start again from zero. Several waits stop just
// before and just after the moment a power ends.
class PowersTest : public RunTest {
protected:
    CarBody& body() { return *car().game_object().get_component_in_children<CarBody>(); }
    // Child 0 of the root: what the "Jump" and "Fly" animations lift.
    float lift() { return car().transform().child(0).local_position().y; }
    int layer() { return car().game_object().layer(); }
    int layer_of(const char* name) { return world().find_layer(name); }
    // A full meter: ten seconds of craze mode, then half a second of shrinking back.
    void go_crazy() {
        // A hundred steps fill the meter, and DontDie shows that craze mode began. A fatal failure
        // leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
        for (int i = 0; i < 100; ++i) body().IncreaseCrazyPow();
        ASSERT_TRUE(car().DontDie);
    }
    // Spends a power as if a box had given it. The slot must be empty afterwards even when the
    // power has no effect, as with an unknown number or in craze mode.
    void use(int pow) {
        car().selectedPow = pow;
        car().hasPower = true;
        car().UsePowerUp();
        EXPECT_FALSE(car().hasPower);
    }
    // Active missiles are the ones in the air. They come in rack order, which the volley test
    // relies on to match each missile with its direction; empty slots are skipped.
    std::vector<GameObject*> flying(const MissileRack& rack) {
        std::vector<GameObject*> out;
        for (size_t i = 0; i < rack.size(); ++i)
            if (GameObject* m = rack.at(i); m && m->active_self()) out.push_back(m);
        return out;
    }
};

// [SECTION] The box's draw

TEST_F(PowersTest, BoxesGiveEveryPowerFromOneToFiveAndNothingElse) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    // Draws 1 to 5 have a bucket each; the clamp puts anything lower in 0 and anything higher in
    // 6, so a wrong draw is counted instead of writing outside the array. Even odds give about 100
    // of the 500 draws per power, and the limit of 50 leaves room for chance.
    int seen[7] = {};
    for (int i = 0; i < 500; ++i) {
        car().hasPower = false;
        body().SelectPowerUp();
        ASSERT_TRUE(car().hasPower);
        ++seen[std::clamp(car().selectedPow, 0, 6)];
    }
    EXPECT_EQ(seen[0], 0);
    EXPECT_EQ(seen[6], 0);
    for (int p = 1; p <= 5; ++p) EXPECT_GT(seen[p], 50) << "power " << p;
    EXPECT_EQ(trace_lines({"\"ev\":\"power\"", "\"what\":\"select\""}).size(), 500u);
}

TEST_F(PowersTest, UnknownPowerIsConsumedAndRunsNothing) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    const float acc = car().acceleration;
    for (int pow : {0, 6}) {
        use(pow);
        EXPECT_FALSE(car().IsJumping);
        EXPECT_FALSE(gm().coinMagnet);
        EXPECT_FLOAT_EQ(car().acceleration, acc);
        EXPECT_EQ(car().active_power(), 0);
    }
}

// [SECTION] Jump and flight

TEST_F(PowersTest, JumpAndFlightLiftTheBodyOnTheSideWallLayerAndBringItBack) {
    // length is how long the car stays up in seconds, top a height the body must exceed, and
    // throttle_in_air whether the held key still speeds the car up.
    struct Case {
        int pow;
        float length, top;
        bool throttle_in_air;
    } cases[] = {{1, 1.17f, 2.0f, false}, {4, 7.5f, 2.5f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pow);
        ASSERT_NO_FATAL_FAILURE(start_run());
        // start_run lifted all keys, so the throttle is pressed anew for each case and held
        // through the air; the second before use() gives the car a speed to compare with.
        key(Key::kUp, true);
        run_for(1.0);
        use(c.pow);
        ASSERT_TRUE(car().IsJumping);
        EXPECT_EQ(layer(), layer_of("OnlySideWall"));
        float left = 0;
        EXPECT_EQ(car().active_power(&left), c.pow);
        EXPECT_NEAR(left, c.length, 1e-3);
        const float fwd_before = car().fwd_speed();
        float highest = 0;
        const double t0 = time().time;
        while (car().IsJumping && time().time - t0 < 10) {
            highest = std::max(highest, lift());
            car().Die(car_pos(), true, true, "TrafficCar");  // nothing can kill it up there
            frame();
        }
        EXPECT_NEAR(time().time - t0, c.length, 2 * kFrame);
        EXPECT_TRUE(car().IsAlive);
        EXPECT_GT(highest, c.top) << "the body was lifted";
        EXPECT_NEAR(lift(), 0, 0.05f) << "and is back on its wheels";
        EXPECT_EQ(layer(), layer_of("Player"));
        EXPECT_EQ(car().active_power(), 0);
        if (c.throttle_in_air) {
            EXPECT_GT(car().fwd_speed(), fwd_before) << "the throttle works in a flight";
        } else {
            EXPECT_LE(car().fwd_speed(), fwd_before) << "not in a jump";
        }
        EXPECT_EQ(trace_lines({"\"ev\":\"power\"", "\"what\":\"end\""}).size(), 1u);
        // A jump pad's jump afterwards is no power's.
        car().Jump();
        ASSERT_TRUE(car().IsJumping);
        EXPECT_EQ(car().active_power(), 0);
        run_for(1.3);
        EXPECT_FALSE(car().IsJumping);
        EXPECT_EQ(trace_lines({"\"ev\":\"power\"", "\"what\":\"end\""}).size(), 1u);
    }
}

TEST_F(PowersTest, JumpPadDuringAFlightDoesNothingAndTheHudRefusesTheButton) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    use(4);
    run_for(1.0);
    car().Jump();
    EXPECT_TRUE(trace_lines({"\"name\":\"Jump\""}).empty());
    car().selectedPow = 2;
    car().hasPower = true;
    hud().powerReady = true;
    const float acc = car().acceleration;
    hud().UsePower();
    EXPECT_TRUE(car().hasPower) << "refused while in the air";
    EXPECT_FLOAT_EQ(car().acceleration, acc);
    run_for(6.6);
    EXPECT_FALSE(car().IsJumping) << "the flight's own 7.5 s, not a pad's jump";
}

TEST_F(PowersTest, JumpAndFlightInCrazeModeAreConsumedWithoutEffect) {
    for (int pow : {1, 4}) {
        SCOPED_TRACE(pow);
        ASSERT_NO_FATAL_FAILURE(start_run());
        ASSERT_NO_FATAL_FAILURE(go_crazy());
        start_trace_here();
        use(pow);
        EXPECT_FALSE(car().IsJumping);
        EXPECT_TRUE(car().canXlr8);
        EXPECT_EQ(layer(), layer_of("Player"));
        EXPECT_TRUE(trace_lines({"\"ev\":\"trigger\"", pow == 1 ? "\"name\":\"Jump\"" : "\"name\":\"Fly\""}).empty());
        run_for(1.5);
        // Exactly zero, where a landed body gets a tolerance of 0.05: no animation may have
        // touched it.
        EXPECT_EQ(lift(), 0);
    }
}

TEST_F(PowersTest, SpaceFiresThePowerOnceTheButtonHasPoppedUp) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    car().selectedPow = 5;
    car().hasPower = true;
    hud().RunPowerWheel(5);
    // The key needs a frame down and a frame up: posts arrive at the start of a frame, and without
    // the release the second press would not count as a new one.
    auto press_space = [&] {
        key(Key::kSpace, true);
        frame();
        key(Key::kSpace, false);
        frame();
    };
    press_space();
    EXPECT_TRUE(car().hasPower) << "not before the button is up";
    run_for(0.5);
    press_space();
    EXPECT_FALSE(car().hasPower);
    EXPECT_TRUE(gm().coinMagnet);
    EXPECT_FALSE(hud().pCoin->active_self());
}

// [SECTION] Boost

TEST_F(PowersTest, BoostEndsAfterEightSecondsWithTheTemplatesValuesBack) {
    struct Case {
        const char* name;
        bool smoke, craze;
    } cases[] = {{"plain", true, false}, {"no exhaust smoke", false, false}, {"over craze mode", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(start_run());
        immortal();
        if (!c.smoke) car().smokePs = nullptr;
        // Read before craze mode, which multiplies the same fields: a boost on top gives 10 * 10 =
        // 100 times the acceleration and 3 * 3 = 9 times the deceleration.
        const float acc = car().acceleration, dec = car().deceleration, xr = car().maxXR;
        if (c.craze) {
            ASSERT_NO_FATAL_FAILURE(go_crazy());
        }
        // Craze mode is a second old when the boost starts, so the boost ends at 9 s, inside craze
        // mode's ten, and its factors must come off while the others stay.
        run_for(1.0);
        use(2);
        const float both = c.craze ? 10 : 1;  // craze mode's own factors on top
        EXPECT_FLOAT_EQ(car().acceleration, acc * 10 * both);
        EXPECT_FLOAT_EQ(car().deceleration, dec * 3 * (c.craze ? 3 : 1));
        EXPECT_TRUE(car().nitrosPs->is_emitting() && car().nitrosPs->emission_enabled()) << "flames";
        if (c.smoke) {
            EXPECT_FALSE(car().smokePs->emission_enabled());
        }
        // One frame short of 8 s, then two frames more, which pins the end to within a frame of 8
        // s on either side.
        run_for(8.0 - kFrame);
        EXPECT_EQ(car().active_power(), 2) << "still boosting just before 8 s";
        run_for(2 * kFrame);
        EXPECT_EQ(car().active_power(), 0);
        EXPECT_FLOAT_EQ(car().acceleration, acc * both) << "the boost's own factors undone";
        if (c.craze) {
            EXPECT_TRUE(car().DontDie);
            for (int i = 0; i < 300 && car().DontDie; ++i) frame();
            ASSERT_FALSE(car().DontDie) << "craze mode ended after the boost";
        }
        EXPECT_FLOAT_EQ(car().acceleration, acc);
        EXPECT_FLOAT_EQ(car().deceleration, dec);
        EXPECT_FLOAT_EQ(car().maxXR, xr);
        EXPECT_FALSE(car().nitrosPs->is_emitting());
        if (c.smoke) {
            EXPECT_TRUE(car().smokePs->emission_enabled());
        }
    }
}

TEST_F(PowersTest, SecondBoostStacksAndRunsOnPastTheFirstOnesEnd) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    immortal();
    const float acc = car().acceleration;
    use(2);
    run_for(3.0);
    use(2);
    EXPECT_FLOAT_EQ(car().acceleration, acc * 100);
    // This is 3.0 + 5.1 = 8.1 s after the first boost, which has ended and taken back its own
    // factor of 10; the second has 8 - 5.1 = 2.9 s left.
    run_for(5.1);
    EXPECT_FLOAT_EQ(car().acceleration, acc * 10);
    float left = 0;
    EXPECT_EQ(car().active_power(&left), 2);
    EXPECT_NEAR(left, 2.9f, 0.05f);
    // The dump's car says the same.
    const std::string path = run_temp_dir("powers_dump") + "/dump.json";
    ASSERT_TRUE(app().write_dump(path));
    const std::string dump = read_file(path);
    const size_t car_at = dump.find("\"car\":{");
    ASSERT_NE(car_at, std::string::npos);
    EXPECT_NE(dump.find("\"power\":2,", car_at), std::string::npos) << dump.substr(car_at, 400);
    const size_t left_at = dump.find("\"powerLeft\":", car_at);
    ASSERT_NE(left_at, std::string::npos);
    EXPECT_NEAR(std::stod(dump.substr(left_at + 12)), 2.9, 0.05);
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
    run_for(3.0);
    EXPECT_FLOAT_EQ(car().acceleration, acc);
    EXPECT_EQ(car().active_power(), 0);
    EXPECT_EQ(trace_lines({"\"ev\":\"power\"", "\"id\":2", "\"what\":\"end\""}).size(), 2u);
}

// [SECTION] Missiles

TEST_F(PowersTest, MissilesLeaveAtHeightOneForwardRightAndLeftAndGoBackAfterTenSeconds) {
    // Two car heights show that the missiles' height of 1 is fixed in the world and not measured
    // from the car.
    for (float car_y : {0.0f, 3.0f}) {
        SCOPED_TRACE(car_y);
        ASSERT_NO_FATAL_FAILURE(start_run());
        immortal();
        Vec3 p = car_pos();
        car().transform().set_position({1.5f, car_y, p.z});
        p = car_pos();
        use(3);
        std::vector<GameObject*> out = flying(car().missile_rack());
        ASSERT_EQ(out.size(), 3u);
        EXPECT_EQ(trace_lines({"\"ev\":\"missile\""}).size(), 1u);
        const Vec3 dirs[] = {{0, 0, 1}, {1, 0, 0}, {-1, 0, 0}};
        for (size_t i = 0; i < 3; ++i) {
            Transform& t = out[i]->transform();
            EXPECT_NEAR(t.position().x, p.x, 1e-4f);
            EXPECT_FLOAT_EQ(t.position().y, 1);
            EXPECT_NEAR(t.position().z, p.z, 1e-4f);
            EXPECT_NEAR(dot(t.up(), dirs[i]), 1, 1e-3f) << "nose first";
            EXPECT_TRUE(out[i]->compare_tag(world().tag_id("Missile")));
        }
        frame();
        for (size_t i = 0; i < 3; ++i) {
            Vec3 v = out[i]->get_component<Rigidbody>()->velocity();
            // The part along the aim and the whole length are both about 50, so there is no real
            // sideways part such as a collision with the car would give.
            EXPECT_NEAR(dot(v, dirs[i]), 50, 1.0f) << "no push from the car that fired it";
            EXPECT_NEAR(length(v), 50, 1.0f);
        }
        run_for(9.8);
        EXPECT_EQ(flying(car().missile_rack()).size(), 3u);
        run_for(0.3);
        EXPECT_TRUE(flying(car().missile_rack()).empty()) << "back in the rack after 10 s";
    }
}

TEST_F(PowersTest, VolleysReuseTheRackAndOverlappingOnesGrowItOnce) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    immortal();
    const size_t rack = car().missile_rack().size();
    ASSERT_GE(rack, 3u);
    for (int i = 0; i < 4; ++i) {
        use(3);
        run_for(10.2);
    }
    EXPECT_EQ(car().missile_rack().size(), rack) << "one volley at a time never grows it";
    // One volley more than the rack can serve: with 9 missiles, 9 / 3 + 1 = 4 volleys need 12.
    // They are fired without a frame between them, so none is back to be reused.
    const size_t volleys = rack / 3 + 1;
    for (size_t i = 0; i < volleys; ++i) use(3);
    EXPECT_EQ(flying(car().missile_rack()).size(), volleys * 3);
    EXPECT_GE(car().missile_rack().size(), volleys * 3);
}

TEST_F(PowersTest, MissileExplodesTheTrafficCarItHitsAndGoesBackToTheRack) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    immortal();
    // A pool car standing across the road 12 units ahead of the car.
    GameObject& other = *MyPoolNew::poolNew->cars[0];
    const float speed = FxManager::fxMan->trafficSpeed;
    FxManager::fxMan->trafficSpeed = 0;  // it stands where it is put
    other.set_active(true);
    FxManager::fxMan->trafficSpeed = speed;
    TrafficCar& tc = *other.get_component<TrafficCar>();
    other.transform().set_position(car_pos() + Vec3{0, 0, 12});
    other.transform().set_rotation(Quat::euler(0, 90, 0));
    frame();
    const int crashes = ProgressManager::progress->crashes;
    // Taken once the car is in place: an equal count after the hit means that, on balance, it
    // neither made nor destroyed objects.
    const size_t objects = world().live_object_count();
    use(3);
    // A Ref, so that the check below can tell a destroyed missile from one put away; the first in
    // the rack flies forward. At 50 units a second it covers the 12 units in about 0.24 s.
    Ref<GameObject> ahead = flying(car().missile_rack()).front();
    run_for(0.6);
    EXPECT_FALSE(tc.IsAlive);
    EXPECT_EQ(ProgressManager::progress->crashes, crashes + 1);
    ASSERT_TRUE(ahead) << "not destroyed: the rack reuses it";
    EXPECT_FALSE(ahead->active_self()) << "back in the rack";
    EXPECT_EQ(trace_lines({"\"ev\":\"crash\""}).size(), 1u);
    EXPECT_TRUE(tc.fire);
    EXPECT_EQ(world().live_object_count(), objects) << "missile and fire both made while loading";
}

TEST_F(PowersTest, MissileKnocksTheWagonItHitsOffItsTrain) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    immortal();
    TrainControl* train = nullptr;
    MyPoolNew* pool = MyPoolNew::poolNew;
    // Only lands not in use are taken, and the first with a train is switched on; a land without
    // one leaves train null and the search goes on.
    for (auto list : {pool->pooled_lands_small(), pool->pooled_lands_mid(), pool->pooled_lands_big()})
        for (const auto& land : list)
            if (!train && land && !land->active_self())
                if ((train = land->get_component_in_children<TrainControl>(true))) land->set_active(true);
    ASSERT_NE(train, nullptr) << "no rail land in the pool";
    frame();
    // Held still with its third wagon across the road ten units ahead of the car.
    train->speed = 0;
    GameObject& wagon = *train->wagon(2);
    Transform& t = train->transform();
    const Vec3 wp = wagon.transform().position();
    // Moving the whole train by goal - wp brings the wagon to the goal without shifting it within
    // the train; its height stays as it was.
    const Vec3 goal{car_pos().x, wp.y, car_pos().z + 10};
    t.set_position(t.position() + (goal - wp));
    frame();
    ASSERT_TRUE(wagon.get_component<Rigidbody>()->is_kinematic());
    use(3);
    run_for(0.5);
    EXPECT_FALSE(wagon.get_component<Rigidbody>()->is_kinematic()) << "blown off";
    EXPECT_EQ(wagon.transform().parent(), nullptr);
    EXPECT_EQ(trace_lines({"\"ev\":\"log\"", "missile hit on "}).size(), 1u);
    EXPECT_TRUE(car().IsAlive);
}

// [SECTION] Coin magnet

TEST_F(PowersTest, SecondMagnetWithinEightSecondsIsEndedEarlyByTheFirstSwitchOff) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    use(5);
    EXPECT_TRUE(gm().coinMagnet);
    run_for(3.0);
    use(5);
    // 3.0 + 5.0 s less two frames is just before the first magnet's 8 s; three frames more are
    // just past it.
    run_for(5.0 - 2 * kFrame);
    EXPECT_TRUE(gm().coinMagnet);
    run_for(3 * kFrame);
    EXPECT_FALSE(gm().coinMagnet) << "the first switch-off ends both";
    // Now about 11.5 s in, past the 11 s at which the second magnet's own eight seconds are up,
    // and the trace still holds a single switch-off.
    run_for(3.5);
    EXPECT_FALSE(gm().coinMagnet);
    EXPECT_EQ(trace_lines({"\"ev\":\"magnet\"", "\"on\":true"}).size(), 2u);
    EXPECT_EQ(trace_lines({"\"ev\":\"magnet\"", "\"on\":false"}).size(), 1u);
}

// [SECTION] The bomb car

TEST_F(PowersTest, BombCarFiresEveryTwoSecondsFromItsFirstFrameButNotInTheAirNorDead) {
    ASSERT_NO_FATAL_FAILURE(start_run(9));
    immortal();
    auto bombs = [&] { return trace_lines({"\"ev\":\"missile\"", "\"bomb\":true"}).size(); };
    run_for(2.0 - 2 * kFrame);
    EXPECT_EQ(bombs(), 0u);
    run_for(3 * kFrame);
    ASSERT_EQ(bombs(), 1u);
    EXPECT_EQ(trace_lines({"\"ev\":\"sound\"", "\"clip\":\"bomb\""}).size(), 1u);
    GameObject* shot = flying(car().bomb_rack()).front();
    frame();
    Transform& b = car().body->transform();
    EXPECT_NEAR(dot(shot->get_component<Rigidbody>()->velocity(), b.forward()), 40, 1.0f);
    EXPECT_NEAR(dot(shot->transform().up(), b.forward()), 1, 1e-2f);
    // A flight skips the shots that fall in it.
    use(4);
    // Used just after 2 s, the flight lasts until about 9.5 s and covers the shots due at 4, 6 and
    // 8 s; the next comes at 10 s.
    run_for(7.6);
    EXPECT_EQ(bombs(), 1u);
    run_for(1.0);
    EXPECT_EQ(bombs(), 2u);
    // Half a minute more: the rack hands its oldest bombs out again instead of growing.
    const size_t rack = car().bomb_rack().size();
    run_for(30);
    // Shots at 12, 14 and so on up to 40 s add 15 to the two so far.
    EXPECT_EQ(bombs(), 17u);
    EXPECT_EQ(car().bomb_rack().size(), rack);
    car().immortal = false;
    car().Die(car_pos(), true, true, "TrafficCar");
    // Puts the time scale back to 1 whatever the death did to it, so the 5 s that follow are long
    // enough for two more shots.
    settle();
    run_for(5);
    EXPECT_EQ(bombs(), 17u) << "the death cancels the shots";
}

}  // namespace
}  // namespace qv::test
