// Trains on real Bullet: the run and restart cycle with its bell and sound only near the
// car, the swinging light, missiles knocking wagons off, and the disable step.
#include "hazards/train_control.h"
#include "hazard_test_fixture.h"

namespace qv {
namespace {

// Puts a train of kinematic wagons and a light under one root and drives it through its timed
// cycle of running, ringing and restarting. The restart delay is a random draw, so tests that need
// exact times pick the seed first and then call ResetTrain themselves. Enabling the train
// schedules a first restart of its own, which a test must outrun, cancel or wait for. Results are
// read from poses, parents and trace lines, and since those lines pile up during a test, counts
// are taken before and after.
class Trains : public test::HazardTest {
protected:
    // A train across the road at z = `z`, running towards +x from x = -30.
    TrainControl& make_train(float z, bool active = true) {
        w.begin_batch();
        GameObject& root = w.create("Train");
        // Yaw 90 turns the root's local +z to world +x, so the wagons, set at negative local z,
        // trail behind towards -x.
        root.transform().set_pose({-30, 0, z}, Quat::euler(0, 90, 0));
        AudioSource& aud = root.add_component<AudioSource>();
        aud.set_clip(&rumble);
        TrainControl& t = root.add_component<TrainControl>();
        t.aud = &aud;
        // This matches the root's own place, the point that a restart and the disable step return
        // the train to.
        t.iniPos = {-30, 0, z};
        for (int k = 0; k < TrainControl::kWagons; ++k) {
            GameObject& wagon = w.create("Wagon", &root.transform());
            wagon.set_tag("Train");
            // Wagon k sits 5 * k behind the root: wagon 2 is at local z = -10, or world x = -40 at
            // the start. Boxes 4.6 long leave a gap of 0.4 between neighbours.
            wagon.transform().set_local_position({0, 0, -5.0f * float(k)});
            Rigidbody& rb = wagon.add_component<Rigidbody>();
            // Kinematic wagons follow the root without being pushed about by collisions; being
            // knocked off is what makes one dynamic.
            rb.set_is_kinematic(true);
            rb.set_mass(10);
            BoxCollider& c = wagon.add_component<BoxCollider>();
            c.set_size({2, 2, 4.6f});
            c.set_center({0, 1, 0});
            wagon.add_component<Dabba>();
            t.rigs.emplace_back(&rb);
        }
        GameObject& light = w.create("Light", &root.transform());
        light.transform().set_local_position({0, 2.5f, 0});
        t.light = &light;
        // Done before the batch closes, so an inactive train is already off when its components
        // come into play.
        if (!active) root.set_active(false);
        w.end_batch();
        return t;
    }
    // Makes the next draw of an integer in [lo, hi) come out as `want`.
    void force_draw(int lo, int hi, int want) {
        // Tries seeds in turn on a separate generator, then seeds the engine with the first that
        // fits. `want` must lie in [lo, hi), or the loop never ends. The forced value holds only
        // for the very next draw, so nothing else may draw in between.
        for (uint64_t s = 1;; ++s) {
            Random r(s);
            if (r.range(lo, hi) == want) {
                engine.random().reseed(s);
                return;
            }
        }
    }
    GameObject& missile_at(Vec3 pos, Vec3 vel, bool tagged = true) {
        GameObject& m = w.create("Missile");
        if (tagged) m.set_tag("Missile");
        m.transform().set_position(pos);
        Rigidbody& rb = m.add_component<Rigidbody>();
        rb.set_use_gravity(false);
        rb.set_velocity(vel);
        m.add_component<SphereCollider>().set_radius(0.3f);
        return m;
    }
    // Game time of each bell heard since the test began.
    std::vector<double> bell_times() {
        std::vector<double> out;
        // The search finds the key "t": and skips its 4 characters; stod then reads the number and
        // stops at the first character that cannot belong to it.
        for (const std::string& l : lines("sound", {"\"clip\":\"bell\""}))
            out.push_back(std::stod(l.substr(l.find("\"t\":") + 4)));
        return out;
    }
    AudioClip rumble = clip("rumble");
};

TEST_F(Trains, RunsAlongItsForwardAndTheLightSwings) {
    TrainControl& t = make_train(40);
    frame();
    float x0 = t.transform().position().x;
    run(1);
    // The train covers 30 a second. The slack of 0.6 is slightly more than the 0.5 it moves in one
    // frame.
    EXPECT_NEAR(t.transform().position().x - x0, 30, 0.6f);
    EXPECT_NEAR(t.transform().position().z, 40, 1e-4f);
    // Every 0.15 s the light jumps to the other side, starting at -0.15.
    std::vector<float> zs;
    // Sampling at the light's own period of 0.15 s catches it on alternate sides, so each sample
    // is the negative of the one before.
    for (int i = 0; i < 5; ++i) {
        zs.push_back(t.light->transform().local_position().z);
        run(0.15f);
    }
    for (size_t i = 1; i < zs.size(); ++i) EXPECT_FLOAT_EQ(zs[i], -zs[i - 1]);
    EXPECT_FLOAT_EQ(std::fabs(zs[0]), 0.15f);
    EXPECT_EQ(t.light->transform().local_position().y, 2.5f);
}

TEST_F(Trains, RestartRingsAndSoundsOnlyWhenTheCarIsWithinThirty) {
    struct Case {
        float car_z;  // the train runs at z = 40
        // The distance must be strictly under 30: a car at 10.01 is 29.99 away and counts as near,
        // one at exactly 10 does not. The car at 60 shows that the far side of the track counts
        // too.
        bool near;
    } cases[] = {{20, true}, {10.01f, true}, {10, false}, {-5, false}, {60, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.car_z);
        move_player_z(c.car_z);
        TrainControl& t = make_train(40);
        run(0.1f);
        size_t bells = bell_times().size();
        int rumbles = sounds("rumble");
        // A draw of 5 puts the bell at 5 - 1.5 = 3.5 s, inside the 4 s run below, while the next
        // restart at 5 s stays outside it.
        force_draw(5, 8, 5);
        t.ResetTrain();
        EXPECT_EQ(t.aud->is_playing(), c.near);
        EXPECT_EQ(sounds("rumble") - rumbles, c.near ? 1 : 0);
        run(4);
        EXPECT_EQ(bell_times().size() - bells, c.near ? 1u : 0u);
        EXPECT_EQ(lines("train", {"\"what\":\"reset\"", c.near ? "\"near\":true" : "\"near\":false"}).size() > 0, true);
        // Without this the old train would go on running its schedule and could ring during the
        // next case.
        w.destroy(t.game_object());
        frame();
    }
}

TEST_F(Trains, BellRingsOneAndAHalfSecondsBeforeTheNextRestart) {
    for (int draw : {5, 7}) {
        SCOPED_TRACE(draw);
        // The car is 10 from the track, near enough for the bell to be heard.
        move_player_z(30);
        TrainControl& t = make_train(40);
        run(0.1f);
        size_t before = bell_times().size();
        // Left in place, it would come at a time of its own and upset the counts of bells and
        // resets.
        scheduler().cancel_invoke(t, "ResetTrain");  // the enable step's first restart
        force_draw(5, 8, draw);
        double restart = game_time().time;
        t.ResetTrain();
        // The next restart draws again; keep it silent by moving the car away first.
        run(float(draw) - 1.5f - 0.1f);
        EXPECT_EQ(bell_times().size(), before);
        run(0.2f);
        ASSERT_EQ(bell_times().size(), before + 1);
        EXPECT_NEAR(bell_times().back() - restart, draw - 1.5, 1.0 / 60 + 1e-6);
        move_player_z(-100);
        size_t resets = lines("train", {"\"what\":\"reset\""}).size();
        // For a draw of 5 the clock goes from 3.6 to 4.9 s, still short of the restart. The next
        // 0.2 s reach 5.1 s and must bring exactly one.
        run(1.3f);
        EXPECT_EQ(lines("train", {"\"what\":\"reset\""}).size(), resets);
        run(0.2f);
        EXPECT_EQ(lines("train", {"\"what\":\"reset\""}).size(), resets + 1) << "1.5 s after the bell";
        // The restart was about 0.1 s ago, and at 30 a second the train has come only about 3 from
        // its start, to around -27.
        EXPECT_LT(t.transform().position().x, -20) << "back at its start (-30) a moment ago";
        w.destroy(t.game_object());
        frame();
    }
}

TEST_F(Trains, TwoMissilesOnOneWagonBlowItOffOnceUntilTheRestartRecouplesIt) {
    move_player_z(-100);
    TrainControl& t = make_train(40);
    // A train standing still keeps the wagon where the missiles are aimed and makes its later
    // movement the missiles' doing.
    t.speed = 0;
    run(0.1f);
    GameObject& wagon = *t.wagon(2);
    Vec3 at = wagon.transform().position();
    int booms = sounds("boom");
    // Each missile has 3 - 1 - 0.3 = 1.7 to cover before it touches the wagon's side, about 0.085
    // s at speed 20. The two arrive together from opposite sides, so the second hit finds the
    // wagon already struck.
    GameObject& m1 = missile_at(at + Vec3{0, 1, -3}, {0, 0, 20});
    GameObject& m2 = missile_at(at + Vec3{0, 1, 3}, {0, 0, -20});
    run(0.5f);
    EXPECT_EQ(sounds("boom") - booms, 2) << "two explosions";
    EXPECT_EQ(lines("log", {"missile hit on "}).size(), 2u);
    EXPECT_EQ(wagon.transform().parent(), nullptr);
    Rigidbody& rb = *wagon.get_component<Rigidbody>();
    EXPECT_FALSE(rb.is_kinematic());
    EXPECT_GT(distance(wagon.transform().position(), at), 0.1f) << "knocked away";
    // The root began with kWagons wagons plus the light; losing one wagon leaves kWagons children.
    EXPECT_EQ(t.transform().child_count(), TrainControl::kWagons) << "5 wagons and the light";
    EXPECT_TRUE(m1.active_self() && m2.active_self()) << "the missiles are left alone";
    // Anything else knocking on a wagon does nothing.
    missile_at(t.wagon(4)->transform().position() + Vec3{0, 1, -3}, {0, 0, 20}, false);
    run(0.5f);
    EXPECT_EQ(t.wagon(4)->transform().parent(), &t.transform());

    t.ResetTrain();
    EXPECT_EQ(wagon.transform().parent(), &t.transform());
    EXPECT_TRUE(rb.is_kinematic());
    // Wagon 2 returns to its own slot, -5 * 2 = -10, not just to any place under the root.
    EXPECT_EQ(wagon.transform().local_position(), (Vec3{0, 0, -10}));
    EXPECT_NEAR(length(wagon.transform().local_euler_angles()), 0, 1e-3f);
}

TEST_F(Trains, DisableStepPutsTheTrainBackButLeavesLooseWagonsWhereTheyLie) {
    move_player_z(20);
    TrainControl& t = make_train(40);
    run(0.5f);
    // The car is 20 from the track, so this restart starts the train's sound and gives the disable
    // step something to stop.
    t.ResetTrain();
    ASSERT_TRUE(t.aud->is_playing());
    run(1);
    GameObject& wagon = *t.wagon(0);
    Vec3 p = wagon.transform().position();
    // Loosened by hand as a knock would leave it: no parent and no longer kinematic.
    wagon.transform().set_parent(nullptr);  // knocked off by the car
    wagon.get_component<Rigidbody>()->set_is_kinematic(false);
    t.game_object().set_active(false);
    EXPECT_EQ(t.transform().local_position(), (Vec3{-30, 0, 40}));
    EXPECT_FALSE(t.aud->is_playing());
    EXPECT_NEAR(distance(wagon.transform().position(), p), 0, 0.2f);
    EXPECT_EQ(wagon.transform().parent(), nullptr);
    // Ten seconds outlast the longest possible delay, so a call that survived the disable would
    // have rung by now. None could ring earlier either: only 1 s passed between the restart and
    // the disable, and the first bell is due after 3.5 s at the soonest.
    run(10);
    EXPECT_TRUE(bell_times().empty()) << "every pending call went with the disable";

    t.game_object().set_active(true);
    // Enabling alone does not fetch the loose wagon; the first restart does, and 8.1 s is enough
    // for the latest one.
    run(8.1f);  // the first restart comes within 5 to 8 s
    EXPECT_EQ(wagon.transform().parent(), &t.transform());
}

TEST_F(Trains, PooledTrainStartsFromTheTemplatesStartingPlace) {
    // Made inactive, as a pool makes it: the disable step puts it at iniPos first.
    TrainControl& t = make_train(40, false);
    t.transform().set_position({5, 0, 40});  // where the land template left the object
    t.game_object().set_active(true);
    t.game_object().set_active(false);
    t.game_object().set_active(true);
    frame();
    // Had the enable step taken the object's place at that moment as its start, iniPos would now
    // be {5, 0, 40}.
    EXPECT_EQ(t.iniPos, (Vec3{-30, 0, 40}));
}

}  // namespace
}  // namespace qv
