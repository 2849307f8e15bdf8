// The helicopter keeping station by the blend with its nose never up, its rocket's aim and
// wait, firing until StopShooting, its arrival; self-launching bombs and swinging blades.
#include <cmath>

#include "hazards/bomb.h"
#include "hazards/helicopter.h"
#include "hazard_test_fixture.h"

namespace qv {
namespace {

// Builds a helicopter with its rotor and rocket as children. frame() advances 1/60 of a second and
// run() a number of seconds, which the expected distances and counts below rest on.
class Helicopters : public test::HazardTest {
protected:
    Helicopter& make_heli(Vec3 pos, bool active = true) {
        w.begin_batch();
        GameObject& h = w.create("Helicopter");
        h.transform().set_position(pos);
        GameObject& rotor = w.create("Rotor", &h.transform());
        GameObject& r = w.create("Rocket", &h.transform());
        Rigidbody& rb = r.add_component<Rigidbody>();
        rb.set_use_gravity(false);
        r.add_component<SphereCollider>().set_radius(0.2f);
        Rocket& rocket = r.add_component<Rocket>();
        // The rocket stays hidden until FireBomb() launches it, so its active flag tells a test
        // whether one is out.
        r.set_active(false);
        Helicopter& heli = h.add_component<Helicopter>();
        heli.wings = &rotor;
        heli.bomb = &rocket;
        // An inactive helicopter is what the arrival test needs, where ActivateHelicopter() has to
        // bring it in.
        if (!active) h.set_active(false);
        w.end_batch();
        return heli;
    }
    // Maps angles of 0 to 360 onto -180 to 180, so 340 reads as -20. Positive means nose down.
    static float pitch(const Transform& t) {
        float x = t.euler_angles().x;
        return x > 180 ? x - 360 : x;
    }
};

TEST_F(Helicopters, ClosesTheGapByTheBlendEachFrame) {
    move_player_z(0);
    Helicopter& h = make_heli({40, 6, -30});
    frame();
    // The station is 4.5 above the car and 4 ahead of it.
    Vec3 goal = player->transform().position() + Vec3{0, 4.5f, 4};
    // One frame leaves 1 - 2/60, about 0.967, of the gap, so after these thirty roughly 36 percent
    // remains. The approach slows as it nears and does not overshoot.
    for (int i = 0; i < 30; ++i) {
        Vec3 before = h.transform().position();
        frame();
        Vec3 after = h.transform().position();
        // Each frame covers frame time x speed (2) of what is left.
        EXPECT_NEAR(distance(after, goal), distance(before, goal) * (1 - 2.0f / 60), 1e-3f);
    }
    run(10);
    EXPECT_NEAR(distance(h.transform().position(), goal), 0, 0.01f);
}

TEST_F(Helicopters, NosePointsDownAtMostTwentyDegreesAndNeverUp) {
    struct Case {
        Vec3 heli;  // the car at the origin
        float pitch;
    } cases[] = {
        {{0, 10, -10}, 20},   // 45 degrees down: clamped
        {{0, 1, -10}, 5.71f}, // a shallow look down is kept
        {{0, -5, -10}, 20},   // the car above: a nose-up look reads near 360, clamped to 20
        {{0, 0, -10}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.heli.y);
        Helicopter& h = make_heli(c.heli);
        // Zero speed stops the blend towards the station but not the turning, so the look angle
        // settles for a known position. The shallow case is atan(1/10), or 5.71 degrees.
        h.speed = 0;  // hold the spot
        run(30);
        EXPECT_NEAR(pitch(h.transform()), c.pitch, 0.05f);
        EXPECT_NEAR(std::remainder(h.transform().euler_angles().y, 360.0f), 0, 0.05f) << "faces the car";
        w.destroy(h.game_object());
        frame();
    }
}

TEST_F(Helicopters, FiresEveryThreeSecondsUntilStopShooting) {
    move_player_z(0);
    Helicopter& h = make_heli({0, 4.5f, 4});
    // StopShooting() is called on the effects hub, which reaches the helicopter through this
    // pointer.
    fx->helicopter = &h.game_object();
    GameObject& r = h.bomb->game_object();
    run(2.9f);
    EXPECT_FALSE(r.active_self());
    run(0.2f);
    EXPECT_TRUE(r.active_self());
    // 9.1 seconds have now passed, so the shots at 3, 6 and 9 are in the trace.
    run(6);
    EXPECT_EQ(lines("helicopter", {"\"what\":\"rocket\""}).size(), 3u);
    // Hidden and shown again: the first frame does not run twice, so no second chain.
    h.game_object().set_active(false);
    h.game_object().set_active(true);
    // At 12.1 seconds one chain has fired a fourth time. A second chain started by the re-enabling
    // would have pushed the count higher.
    run(3);
    EXPECT_EQ(lines("helicopter", {"\"what\":\"rocket\""}).size(), 4u);
    fx->StopShooting();
    // Nine seconds would have held three more shots.
    run(9);
    EXPECT_EQ(lines("helicopter", {"\"what\":\"rocket\""}).size(), 4u);
    EXPECT_EQ(lines("helicopter", {"\"what\":\"leave\""}).size(), 1u);
    Vec3 before = h.transform().position();
    move_player_z(20);
    run(0.5f);
    // Half a second closes about 64 percent of the new gap of 20, nearly 13 units, so 5 is a
    // comfortable margin.
    EXPECT_GT(h.transform().position().z, before.z + 5) << "it follows on";
}

TEST_F(Helicopters, RocketAimsNearTheCarOnTheGroundPlaneAndWaitsThere) {
    Helicopter& h = make_heli({0, 8, -6});
    Rocket& rocket = *h.bomb;
    const Vec3 car{1, 0.5f, 2};
    // The aim point is drawn at random around the car, so the 1.5 radius and the unchanged height
    // are checked over many draws.
    for (int i = 0; i < 500; ++i) {
        rocket.SetTarget(car, 10);
        Vec3 d = rocket.aim_point() - car;
        EXPECT_EQ(d.y, 0);
        EXPECT_LE(std::hypot(d.x, d.z), 1.5f + 1e-5f);
    }
    h.speed = 0;
    frame();  // the first frame finds the car
    // The repeating shot would otherwise take the rocket back in the middle of the waits below.
    scheduler().cancel_invoke(h, "FireBomb");  // fired by hand here
    h.FireBomb();
    Transform& r = rocket.transform();
    // The launch point is relative to the helicopter: slightly above its origin and 0.9 ahead.
    EXPECT_EQ(r.local_position(), (Vec3{0, 0.2f, 0.9f}));
    Vec3 aim = rocket.aim_point();
    Vec3 from = r.position();
    frame();
    // bombSpeed per second, give or take the helicopter turning with its child.
    EXPECT_NEAR(distance(r.position(), from), 10.0f / 60, 5e-3f);
    // At 10 units a second the rocket could cover 30 here, so the flight is over and the distance
    // to the aim point must be zero.
    run(3);
    EXPECT_NEAR(distance(r.position(), aim), 0, 1e-4f);
    EXPECT_TRUE(rocket.game_object().active_self()) << "waits at its aim point";
    run(1);
    EXPECT_NEAR(distance(r.position(), aim), 0, 1e-4f);
    // The rocket is still active at its aim point, so this also covers firing again without a
    // contact in between.
    h.FireBomb();
    EXPECT_EQ(r.local_position(), (Vec3{0, 0.2f, 0.9f})) << "taken back and relaunched";
}

TEST_F(Helicopters, RocketBlowsUpOnItsFirstContact) {
    Helicopter& h = make_heli({0, 3, -6});
    h.speed = 0;
    // Centred at -0.5 and 1 thick, the slab has its top at y = 0, in the path of a rocket aimed at
    // the car.
    block({0, -0.5f, 0}, {20, 1, 20}, nullptr, "Ground");
    run(0.1f);
    int blasts = sounds("blast");
    h.FireBomb();
    run(2);
    EXPECT_FALSE(h.bomb->game_object().active_self());
    EXPECT_EQ(sounds("blast") - blasts, 1);
    EXPECT_TRUE(fx->explodePs->is_playing());
    EXPECT_GT(fx->explodePs->transform().position().y, 1.0f) << "the burst stands 1.5 above the blast";
}

TEST_F(Helicopters, ArrivalPlacesItAtHeightSixWithinFiftyOfTheCar) {
    Helicopter& h = make_heli({0, 0, 0}, false);
    fx->helicopter = &h.game_object();
    frame();
    const Vec3 car{2, 0.3f, 100};
    // Only the first call finds the helicopter inactive; the others move one that is already
    // there. Each must place it anew and write its own trace line.
    for (int i = 0; i < 200; ++i) {
        fx->ActivateHelicopter(car);
        Vec3 p = h.transform().position();
        EXPECT_EQ(p.y, 6);
        EXPECT_LE(std::hypot(p.x - car.x, p.z - car.z), 50 + 1e-3f);
    }
    EXPECT_TRUE(h.game_object().active_self());
    EXPECT_EQ(lines("helicopter", {"\"what\":\"arrive\""}).size(), 200u);
}

// [SECTION] Bombs and blades

class Bombs : public test::HazardTest {
protected:
    // Makes a hidden bomb, so that enabling it is what launches it. `body` decides whether it has
    // a rigidbody to take the impulse.
    Bomb& make_bomb(bool body, Vec3 aim_euler) {
        w.begin_batch();
        GameObject& b = w.create("Bomb");
        b.transform().set_position({0, 2, 0});
        if (body) {
            Rigidbody& rb = b.add_component<Rigidbody>();
            rb.set_mass(2);
            rb.set_use_gravity(false);
        }
        b.add_component<SphereCollider>().set_radius(0.3f);
        GameObject& aim = w.create("Aim");
        aim.transform().set_rotation(Quat::euler(aim_euler));
        Bomb& bomb = b.add_component<Bomb>();
        // The aim is a separate object, not a child, so turning the bomb does not turn the aim
        // with it.
        bomb.aim = &aim;
        b.set_active(false);
        w.end_batch();
        return bomb;
    }
};

TEST_F(Bombs, LaunchesAlongItsAimAtEveryEnablingAndVanishesOnContact) {
    Bomb& b = make_bomb(true, {-30, 90, 0});
    Rigidbody& rb = *b.game_object().get_component<Rigidbody>();
    b.game_object().set_active(true);
    // Pitch -30 points up and yaw 90 turns to +x, which gives about (0.87, 0.5, 0).
    Vec3 dir = Quat::euler(-30, 90, 0) * Vec3::forward();
    EXPECT_NEAR(distance(rb.velocity(), dir * 2.5f), 0, 1e-3f) << "an impulse of 5 on 2 kg";
    EXPECT_NEAR(distance(b.transform().forward(), dir), 0, 1e-4f);
    // 0.577 is tan 30, so the wall is centred where the flight line crosses x = 4. Its near face
    // at 3.5 is reached in about 1.5 of the 3 seconds.
    block({4, 2 + 4 * 0.577f, 0}, {1, 10, 10}, nullptr, "Wall");
    run(3);
    EXPECT_FALSE(b.game_object().active_self());
    // Launched again from where it vanished, a fresh impulse on a body at rest.
    rb.set_velocity({});
    b.game_object().set_active(true);
    // The speed was set to zero before enabling, so 2.5 can come only from the new impulse.
    EXPECT_NEAR(length(rb.velocity()), 2.5f, 1e-3f);
}

TEST_F(Bombs, WithoutABodyNothingHappensButContactStillRemovesIt) {
    Bomb& b = make_bomb(false, {0, 0, 0});
    b.game_object().set_active(true);
    Vec3 p = b.transform().position();
    Quat q = b.transform().rotation();
    run(0.5f);
    EXPECT_EQ(b.transform().position(), p);
    EXPECT_NEAR(angle_between(b.transform().rotation(), q), 0, 1e-3f) << "not even turned to its aim";
    // A moving body runs into it.
    GameObject& ball = w.create("Ball");
    ball.transform().set_position(p + Vec3{0, 0, -3});
    // The bomb has no rigidbody in this test, so the ball has to bring one for a contact to arise.
    Rigidbody& rb = ball.add_component<Rigidbody>();
    rb.set_use_gravity(false);
    rb.set_velocity({0, 0, 10});
    ball.add_component<SphereCollider>().set_radius(0.3f);
    // The ball starts 3 away and the two radii take up 0.6, so at 10 a second it touches after
    // about 0.24 seconds.
    run(1);
    EXPECT_FALSE(b.game_object().active_self());
}

TEST_F(Bombs, BladeSpinsAboutTheRoadAndSwingsWithThePhaseBeforeTheStep) {
    w.begin_batch();
    GameObject& holder = w.create("Saw");
    GameObject& part = w.create("Blade", &holder.transform());
    part.transform().set_local_position({0, 0.7f, 0.3f});
    Blade& blade = holder.add_component<Blade>();
    blade.blade = &part;
    w.end_batch();
    const float dt = 1.0f / 60;
    // Follows the blade's phase from outside and is advanced after the checks, so the first frame
    // expects sin(0) = 0: the blade is placed first and the phase moves on afterwards.
    float f = 0;
    for (int i = 0; i < 200; ++i) {
        Quat before = part.transform().rotation();
        frame();
        EXPECT_NEAR(part.transform().local_position().x, 1.8f * std::sin(f), 1e-4f) << i;
        EXPECT_EQ(part.transform().local_position().y, 0.7f);
        EXPECT_EQ(part.transform().local_position().z, 0.3f);
        // The turn made in this frame alone. Its z part is the sine of half the angle: 500/60 is
        // 8.33 degrees, so sin 4.17 degrees, about 0.073. The sign is dropped because a quaternion
        // and its negative are the same rotation.
        Quat turn = part.transform().rotation() * before.inverse();
        EXPECT_NEAR(std::fabs(turn.z), std::sin(500 * dt * 0.5f * kDeg2Rad), 1e-4f) << "500 degrees a second about z";
        f += dt * 2;
    }
    // 200 frames at 2 a second come to 6.67, which is beyond a full circle of 6.28, so the phase
    // is expected to run on without wrapping.
    EXPECT_NEAR(blade.phase(), 200 * dt * 2, 1e-3f);
}

}  // namespace
}  // namespace qv
