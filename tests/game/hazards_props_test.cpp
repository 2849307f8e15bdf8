// Knock-over props: a sound and dust at every knock, the extra push only from the car;
// Rotate holding its own angles whatever else turns it.
#include "hazards/physics_object.h"
#include "hazard_test_fixture.h"
#include "hazards/bomb.h"
#include "scenes/world/hazard_scene.h"
#include "world/traffic_car.h"

namespace qv {
namespace {

// Builds tiny physics scenes by hand, lets game time run and then reads back velocities, poses,
// sounds and trace lines. The crash cases share two helpers: one makes a light prop hanging
// without gravity, the other a heavy box that slides into it. Scenes are put together between
// begin_batch and end_batch, and references such as the hit clip or the bomb are assigned before
// the batch closes. The later tests cover a traffic car on a cone, a turning sign, props stood up
// again when their land is switched on, and a mortar that fires on a timer.
class Props : public test::HazardTest {
protected:
    PhysicsObject& make_prop(Vec3 pos, const AudioClip* hit) {
        w.begin_batch();
        GameObject& p = w.create("Cone");
        p.transform().set_position(pos);
        p.add_component<AudioSource>();
        Rigidbody& rb = p.add_component<Rigidbody>();
        rb.set_mass(1);
        rb.set_use_gravity(false);
        p.add_component<BoxCollider>().set_size({0.5f, 0.8f, 0.5f});
        PhysicsObject& po = p.add_component<PhysicsObject>();
        po.hit = hit;
        w.end_batch();
        return po;
    }
    // What hits it: a heavy box sliding in along +z, tagged as the case says.
    GameObject& hitter(Vec3 pos, const char* tag, bool collider_below) {
        GameObject& o = w.create("Hitter");
        // A null tag leaves the object with whatever tag it was created with.
        if (tag) o.set_tag(tag);
        o.transform().set_position(pos);
        Rigidbody& rb = o.add_component<Rigidbody>();
        rb.set_use_gravity(false);
        rb.set_mass(500);
        // The box's front face starts at z = 0.5 and the prop's near face is at 2 - 0.25 = 1.75.
        // The gap of 1.25 at speed 4 closes in about 0.31 s, inside the 0.5 s that each crash
        // runs.
        rb.set_velocity({0, 0, 4});
        // With collider_below the box sits on an untagged child while the Rigidbody and the tag
        // stay on the root. A prop that looked only at the collider's own object would miss the
        // "Player" tag in that case.
        GameObject& shape = collider_below ? w.create("BodyShape", &o.transform()) : o;
        shape.add_component<BoxCollider>().set_size({1, 1, 1});
        return o;
    }
    AudioClip knock = clip("knock");
};

TEST_F(Props, KnockSoundsAndRaisesDustButOnlyTheCarAddsAPush) {
    struct Case {
        const char* what;
        const char* tag;
        bool below;
        bool clip;
        bool push;
    } cases[] = {
        {"the car's root", "Player", false, true, true},
        {"a collider below the car's root", "Player", true, true, true},
        {"a traffic car", "TrafficCar", false, true, false},
        {"a silent prop hit by the car", "Player", false, false, true},
    };
    // Same seed and same crash each time: only the extra push can differ from the reference.
    auto crash = [&](const char* tag, bool below, bool with_clip, Vec3* vel) {
        engine.random().reseed(7);
        PhysicsObject& p = make_prop({0, 0, 2}, with_clip ? &knock : nullptr);
        GameObject& h = hitter({0, 0, 0}, tag, below);
        // The dust is shared by all the crashes, so it is stopped first; otherwise dust left from
        // the previous case could pass for this one's.
        fx->dustPs->stop();
        run(0.5f);
        *vel = p.game_object().get_component<Rigidbody>()->velocity();
        bool dust = fx->dustPs->is_playing();
        // The value kept is the dust's z, the axis the hitter moves along.
        float dy = fx->dustPs->transform().position().z;
        // Both bodies go before the next crash, which puts its own pair on the same spots.
        w.destroy(p.game_object());
        w.destroy(h);
        frame();
        return std::pair{dust, dy};
    };
    Vec3 reference;
    // The reference run uses a tag that earns no extra push and has no clip, so its velocity is
    // that of the bare collision.
    crash("Wall", false, false, &reference);
    // If the box never reached the prop, both velocities would be zero and the case without a push
    // would pass for nothing.
    ASSERT_GT(reference.z, 1) << "the crash itself knocks the prop forward";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Sounds add up over the whole test, so each case counts the difference across its own
        // crash.
        int knocks = sounds("knock");
        Vec3 v;
        auto [dust, dust_z] = crash(c.tag, c.below, c.clip, &v);
        EXPECT_EQ(sounds("knock") - knocks, c.clip ? 1 : 0);
        EXPECT_TRUE(dust);
        EXPECT_NEAR(dust_z, 1.75f, 0.3f) << "at the contact, between the two";
        // Subtracting the reference cancels the collision itself and leaves the extra push. On a
        // mass of 1 that change of velocity has the same number as the impulse.
        Vec3 extra = v - reference;
        if (!c.push) {
            EXPECT_NEAR(length(extra), 0, 1e-3f);
            continue;
        }
        // An impulse of x in [-0.2, 0.2], y in [0, 0.25], z in [0, 0.33] on 1 kg.
        EXPECT_GT(length(extra), 1e-3f);
        EXPECT_LE(std::fabs(extra.x), 0.2f + 0.02f);
        EXPECT_GE(extra.y, -0.02f);
        EXPECT_LE(extra.y, 0.25f + 0.02f);
    }
}

TEST_F(Props, TrafficCarKnocksAConeInItsLaneAndDrivesOn) {
    move_player_z(-50);  // far behind: the traffic car stays awake
    block({0, -0.5f, 40}, {100, 1, 100}, nullptr, "Floor");
    w.begin_batch();
    GameObject& cone = w.create("Cone");
    cone.transform().set_position({0, 0, 40});
    cone.add_component<AudioSource>();
    cone.add_component<BoxCollider>().set_size({0.45f, 0.75f, 0.45f});
    // The centre is half the height of 0.75, which puts the base of the cone's box at y = 0, on
    // top of the floor.
    cone.get_component<BoxCollider>()->set_center({0, 0.375f, 0});
    cone.add_component<Rigidbody>().set_mass(1);
    cone.add_component<PhysicsObject>().hit = &knock;
    w.end_batch();
    // As the scene makes traffic: gravity off, upright, floating a hair above the road.
    w.begin_batch();
    GameObject& car = w.create("TrafficCar");
    car.set_tag("TrafficCar");
    car.set_layer(w.layer_id("Traffic"));
    // Yaw 90 turns the car's forward to +x. Its 4 long box then has its nose at x = -8, heading
    // for the cone at x = 0 in the same lane.
    car.transform().set_pose({-10, 0, 40}, Quat::euler(0, 90, 0));
    Rigidbody& rb = car.add_component<Rigidbody>();
    rb.set_use_gravity(false);
    rb.set_mass(2);
    rb.set_constraints(RigidbodyConstraints::kFreezeRotation);
    rb.set_drag(0.5f);
    car.add_component<BoxCollider>().set_size({1.8f, 1.3f, 4});
    // The box's underside is at 0.75 - 1.3 / 2 = 0.1, so it clears the floor yet still meets the
    // cone, which is 0.75 high.
    car.get_component<BoxCollider>()->set_center({0, 0.75f, 0});
    car.add_component<TrafficCar>();
    w.end_batch();
    run(4);
    EXPECT_GT(car.transform().position().x, 5) << "it drives on past";
    EXPECT_GT(distance(cone.transform().position(), {0, 0, 40}), 1.5f) << "the cone is knocked away";
    EXPECT_GE(sounds("knock"), 1);
    // The trace line has to name the traffic car as the one that knocked the prop.
    EXPECT_FALSE(lines("prop", {"\"by\":\"TrafficCar\""}).empty());
}

TEST_F(Props, RotateTurnsAHundredDegreesASecondAndSnapsBack) {
    w.begin_batch();
    GameObject& o = w.create("Sign");
    o.transform().set_rotation(Quat::euler(10, 30, 5));
    o.add_component<Rotate>();
    w.end_batch();
    run(1);
    Vec3 e = o.transform().euler_angles();
    EXPECT_NEAR(e.x, 10, 1e-2f);
    EXPECT_NEAR(e.z, 5, 1e-2f);
    // The sign starts at yaw 30 and one second adds 100, so 130 is expected while pitch and roll
    // stay at 10 and 5.
    EXPECT_NEAR(e.y, 130, 0.1f);
    o.transform().set_rotation(Quat::euler(60, 0, 80));  // knocked by something else
    frame();
    e = o.transform().euler_angles();
    EXPECT_NEAR(e.x, 10, 1e-2f);
    EXPECT_NEAR(e.z, 5, 1e-2f);
    // The yaw goes on from Rotate's own 130 plus one frame's 100 / 60, about 131.67. Had it read
    // the angle back from the transform, it would have gone on from the knocked pose instead.
    EXPECT_NEAR(e.y, 130 + 100.0f / 60, 0.1f);
}

// [SECTION] Scene glue: props on lands without a crossing, and mortars

TEST_F(Props, RestorerStandsPropsBackAtRestAtEveryLaying) {
    block({0, -0.5f, 0}, {40, 1, 40}, nullptr, "Floor");
    w.begin_batch();
    GameObject& land = w.create("Land");
    GameObject& holder = w.create("Props", &land.transform());
    PropRestorer& r = holder.add_component<PropRestorer>();
    // make_prop opens and closes a batch of its own inside the one already open, so the two pairs
    // nest.
    PhysicsObject& p = make_prop({1, 0, 2}, &knock);
    // Land and holder both stand at the origin, so the prop's world position {1, 0, 2} is also the
    // local position checked at the end.
    p.transform().set_parent(&holder.transform());
    // make_prop switches gravity off for the crash cases; here the prop is to stand on the floor.
    p.game_object().get_component<Rigidbody>()->set_use_gravity(true);
    r.props.emplace_back(&p.game_object());
    w.end_batch();
    frame();
    Rigidbody& rb = *p.game_object().get_component<Rigidbody>();
    p.transform().set_pose({4, 0.3f, 6}, Quat::euler(80, 10, 0));  // knocked over
    rb.set_velocity({3, 0, 1});
    land.set_active(false);
    land.transform().set_position({0, 0, 0});
    // Switching the land off and on is what counts as a laying. No frame runs between this and the
    // checks, so pose and velocity must be restored during the activation itself.
    land.set_active(true);
    EXPECT_EQ(p.transform().local_position(), (Vec3{1, 0, 2}));
    EXPECT_NEAR(angle_between(p.transform().local_rotation(), Quat{}), 0, 1e-3f);
    EXPECT_EQ(rb.velocity(), Vec3{});
}

TEST_F(Props, MortarRelaunchesItsBombWhileItsLandIsInPlay) {
    w.begin_batch();
    GameObject& m = w.create("Mortar");
    GameObject& aim = w.create("Aim", &m.transform());
    // Yaw 90 points the aim towards +x and the pitch of -50 tilts it upwards, which is why the
    // checks below follow the bomb's x.
    aim.transform().set_local_rotation(Quat::euler(-50, 90, 0));
    GameObject& bomb = w.create("Bomb", &m.transform());
    bomb.transform().set_local_position({0.5f, 1, 0});
    bomb.add_component<Rigidbody>().set_mass(0.5f);
    bomb.add_component<SphereCollider>().set_radius(0.28f);
    bomb.add_component<Bomb>().aim = &aim;
    BombMortar& mortar = m.add_component<BombMortar>();
    mortar.bomb = &bomb;
    w.end_batch();
    run(0.5f);
    EXPECT_GT(bomb.transform().position().x, 2) << "launched across at its first laying";
    // With the first 0.5 s this makes one interval plus 0.05 s. The bomb has then been relaunched
    // only a moment ago: at a speed of 5 it covers 0.25, within the 0.3 allowed around its resting
    // x of 0.5.
    run(mortar.interval - 0.5f + 0.05f);
    EXPECT_NEAR(bomb.transform().position().x, 0.5f, 0.3f) << "back in the barrel and off again";
    EXPECT_GT(bomb.get_component<Rigidbody>()->velocity().x, 5);
    m.set_active(false);
    m.set_active(true);
    // Half an interval after the enable is too early for a launch that waited a full interval from
    // there.
    run(mortar.interval * 0.5f);
    Vec3 v = bomb.get_component<Rigidbody>()->velocity();
    EXPECT_GT(v.x, 0) << "a laying launches it";
}

}  // namespace
}  // namespace qv
