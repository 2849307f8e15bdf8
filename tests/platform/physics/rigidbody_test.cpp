// Rigidbody behaviour: explosion impulses, constraints, kinematic switching, damping,
// constant forces, and bodies following copies, activation and re-parenting.
#include <cmath>

#include "physics_fixture.h"

namespace qv::test {
namespace {

void expect_vec_near(Vec3 got, Vec3 want, float tol) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

// [SECTION] Explosions

struct BlastCase {
    const char* name;
    Vec3 body_at;
    // Strength falls off linearly with the distance from the blast to the body, down to nothing at
    // this radius. Zero switches the falloff off.
    float radius;
    // Lowers the blast centre for the direction only; the falloff still uses the real distance, so
    // the pushed speed stays the same.
    float upwards;
    ForceMode mode;
    Vec3 want_velocity;  // right after the call for impulses, after one step for forces
};

class Explosion : public PhysicsTest, public ::testing::WithParamInterface<BlastCase> {};

TEST_P(Explosion, DirectionAndFalloff) {
    const BlastCase& c = GetParam();
    GameObject& o = make("crate", c.body_at);
    box(o);
    // Without gravity the blast is the only source of velocity, so the result can be compared
    // directly.
    Rigidbody& rb = body(o, false, false);
    rb.set_mass(2);
    rb.set_angular_drag(0);
    step(1);  // in the simulation, at rest
    rb.add_explosion_force(10, {0, 0, 0}, c.radius, c.upwards, c.mode);
    // An impulse or velocity change shows in velocity() at once, but a plain force only becomes
    // velocity when a step integrates it.
    if (c.mode == ForceMode::kForce) step(1);
    expect_vec_near(rb.velocity(), c.want_velocity, 1e-4f);
    EXPECT_EQ(rb.angular_velocity(), Vec3{}) << "applied at the centre of mass";
}

constexpr float kR2 = 0.70710678f;
// The blast sits at the origin with strength 10, so body_at is also the offset. At distance 2 of
// radius 4 the impulse is 10 * (1 - 2/4) = 5, and on 2 kg that gives 2.5 m/s. With radius 0 the
// full 10 / 2 = 5 m/s arrives even at 6 m. A velocity change skips the division by mass: 10 * 3/4
// = 7.5.
INSTANTIATE_TEST_SUITE_P(
    Blasts, Explosion,
    ::testing::Values(
        // 10 N·s on 2 kg, a quarter of the way in: 10 * (1 - 1/4) / 2.
        BlastCase{"inside", {1, 0, 0}, 4, 0, ForceMode::kImpulse, {3.75f, 0, 0}},
        BlastCase{"inside_diagonal", {0, 0, -2}, 4, 0, ForceMode::kImpulse, {0, 0, -2.5f}},
        BlastCase{"at_the_edge", {4, 0, 0}, 4, 0, ForceMode::kImpulse, {0, 0, 0}},
        BlastCase{"outside", {6, 0, 0}, 4, 0, ForceMode::kImpulse, {0, 0, 0}},
        // The centre lowered by 1 m: pushed along (1, 1, 0), same magnitude.
        BlastCase{"upwards_modifier", {1, 0, 0}, 4, 1, ForceMode::kImpulse,
                  {3.75f * kR2, 3.75f * kR2, 0}},
        BlastCase{"zero_radius_reaches_everywhere", {6, 0, 0}, 0, 0, ForceMode::kImpulse, {5, 0, 0}},
        BlastCase{"velocity_change_ignores_mass", {1, 0, 0}, 4, 0, ForceMode::kVelocityChange,
                  {7.5f, 0, 0}},
        // As a force it acts over one 0.02 s step: 7.5 N / 2 kg * 0.02 s.
        BlastCase{"force_over_a_step", {1, 0, 0}, 4, 0, ForceMode::kForce, {0.075f, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, ImpulseInTheFrameABodyIsEnabledIsKept) {
    // A behaviour's enable step may push a body that has not reached the simulation yet.
    GameObject& o = make("bomb", {0, 0, 0});
    box(o);
    Rigidbody& rb = body(o, false, false);
    // No step has run yet, so the impulse has to be kept until the body joins the simulation.
    rb.add_force({0, 0, 5}, ForceMode::kImpulse);
    step(1);
    expect_vec_near(rb.velocity(), {0, 0, 5}, 1e-5f);
    // The first step already moves the body by its new velocity: 5 m/s for 0.02 s is 0.1 m.
    EXPECT_NEAR(o.transform().position().z, 5 * 0.02f, 1e-5f);
}

// [SECTION] Constraints

struct LedgeCase {
    const char* name;
    RigidbodyConstraints constraints;
    // When true, the crate must have turned by more than 20, and the checks on frozen axes are
    // skipped.
    bool tips;
};

class Constraints : public PhysicsTest, public ::testing::WithParamInterface<LedgeCase> {};

TEST_P(Constraints, FrozenAxesHoldAgainstForcesAndContacts) {
    const LedgeCase& c = GetParam();
    // A crate dropped so that only a quarter of it lands on a ledge: free, it tips off.
    GameObject& ledge = make("ledge", {-5, -0.5f, 0});
    // The ledge spans x from -10 to 0 with its top at y = 0. The crate spans x from -0.25 to 0.75,
    // so its centre lies beyond the edge and nothing but the constraints can keep it level.
    box(ledge, {10, 1, 10});
    GameObject& o = make("crate", {0.25f, 1, 0});
    box(o);
    Rigidbody& rb = body(o);
    rb.set_constraints(c.constraints);
    step(1);
    // Pushes that would move or spin it along frozen axes.
    rb.add_force({1, 0, 1}, ForceMode::kVelocityChange);
    rb.add_torque({0, 0, -3}, ForceMode::kVelocityChange);
    // Applied 0.75 m to the side of the centre, so it pushes along z and also twists the crate
    // about y.
    rb.add_force_at_position({0, 0, 2}, {1, 1, 0}, ForceMode::kImpulse);
    step(100);
    Vec3 p = o.transform().position();
    float turned = angle_between(o.transform().rotation(), Quat{});
    if (c.tips) {
        EXPECT_GT(turned, 20.0f);
        return;
    }
    bool pos_x = any(c.constraints & RigidbodyConstraints::kFreezePositionX);
    if (pos_x) {
        // Compared exactly, because a frozen axis may not drift even by a rounding error.
        EXPECT_EQ(p.x, 0.25f);
    }
    // Only a set that freezes z is held to 0 here; otherwise the value is compared with itself.
    EXPECT_EQ(p.z, any(c.constraints & RigidbodyConstraints::kFreezePositionZ) ? 0.0f : p.z);
    EXPECT_LT(turned, 1e-3f);
    // With y frozen as well the crate never falls and hangs at its starting height. The other set
    // lets it drop until its half height of 0.5 rests on the ledge.
    if (c.constraints == RigidbodyConstraints::kFreezeAll)
        EXPECT_EQ(p.y, 1.0f);
    else
        EXPECT_NEAR(p.y, 0.5f, 0.02f) << "rests level on the ledge's edge";
}

INSTANTIATE_TEST_SUITE_P(
    Sets, Constraints,
    ::testing::Values(LedgeCase{"none_tips_off", RigidbodyConstraints::kNone, true},
                      LedgeCase{"rotation_and_xz", RigidbodyConstraints::kFreezeRotation |
                                                       RigidbodyConstraints::kFreezePositionX |
                                                       RigidbodyConstraints::kFreezePositionZ,
                                false},
                      LedgeCase{"all", RigidbodyConstraints::kFreezeAll, false}),
    [](const auto& info) { return std::string(info.param.name); });

// [SECTION] Kinematic switching

TEST_F(PhysicsTest, KinematicOnAndOffKeepsThePose) {
    GameObject& o = make("crate", {0, 10, 0});
    box(o);
    Rigidbody& rb = body(o);
    step(20);
    Vec3 p = o.transform().position();
    Quat q = o.transform().rotation();
    // In 0.4 s the crate falls about 0.8 m, which proves it was moving before the switch.
    ASSERT_LT(p.y, 9.5f);

    rb.set_is_kinematic(true);
    EXPECT_EQ(o.transform().position(), p);
    step(20);
    EXPECT_EQ(o.transform().position(), p) << "held where it was, gravity ignored";
    EXPECT_EQ(o.transform().rotation(), q);

    // Moved by code while kinematic: the body follows (a ray finds it there).
    o.transform().set_position({3, 5, 0});
    step(1);
    RaycastHit hit;
    ASSERT_TRUE(physics.raycast({3, 20, 0}, {0, -1, 0}, 100, kAllLayers, &hit));
    // The top face of a 1 m box centred at y = 5.
    EXPECT_NEAR(hit.point.y, 5.5f, 1e-4f);

    rb.set_is_kinematic(false);
    EXPECT_EQ(o.transform().position(), (Vec3{3, 5, 0}));
    step(1);
    Vec3 after = o.transform().position();
    EXPECT_EQ(after.x, 3.0f);
    EXPECT_LT(after.y, 5.0f);
    // One step from rest drops 9.81 * 0.02 * 0.02, about 0.004 m. Had the earlier speed of about
    // 3.9 m/s survived, the drop would be near 0.08 m and break this bound.
    EXPECT_GT(after.y, 5.0f - 0.01f) << "starts falling from rest, not from its old speed";
    step(9);
    // One step plus nine makes ten since the switch, hence 0.2 s of gravity.
    EXPECT_NEAR(rb.velocity().y, -9.81f * 0.2f, 1e-3f);
}

// [SECTION] Damping and constant forces

TEST_F(PhysicsTest, DragDividesVelocityByOnePlusDragTimesStep) {
    GameObject& o = make("puck", {0, 0, 0});
    box(o);
    Rigidbody& rb = body(o, false, false);
    rb.set_drag(1);
    rb.set_angular_drag(2);
    rb.set_velocity({10, 0, 0});
    rb.set_angular_velocity({0, 4, 0});
    step(10);
    // Each step divides the speed by 1 + 1 * 0.02, so ten steps leave about 8.20 of the 10 m/s.
    // The spin is divided by 1 + 2 * 0.02 in the same way and ends near 2.70.
    EXPECT_NEAR(rb.velocity().x, 10 / std::pow(1.02f, 10.0f), 1e-4f);
    EXPECT_NEAR(rb.angular_velocity().y, 4 / std::pow(1.04f, 10.0f), 1e-4f);

    // Under gravity the same model settles at g / drag.
    GameObject& f = make("feather", {100, 0, 0});
    box(f);
    Rigidbody& fall = body(f);
    fall.set_drag(2);
    step(500);
    // The value depends on gravity being added before the division: v = (v - 9.81 * 0.02) / 1.04
    // holds still at -4.905. Damping first would settle near -5.10. After 500 steps the remainder
    // of the approach is far below the tolerance.
    EXPECT_NEAR(fall.velocity().y, -9.81f / 2, 1e-3f);
}

TEST_F(PhysicsTest, ConstantForceAddsTorqueEveryStepInWorldAndOwnAxes) {
    GameObject& o = make("rig", {0, 0, 0});
    o.transform().set_rotation(Quat::euler(90, 0, 0));  // own +y is world +z
    auto& s = o.add_component<SphereCollider>();
    s.set_radius(1);
    Rigidbody& rb = body(o, false, false);
    // With an inertia of 1, torque equals angular acceleration and the expected spin needs no
    // further factor.
    rb.set_mass(2.5f);  // sphere inertia 2/5 m r^2 = 1
    // Any damping would pull the spin below the plain sum of the torques, and would slow it once
    // the torque is switched off.
    rb.set_angular_drag(0);
    rb.set_max_angular_velocity(100);
    auto& cf = o.add_component<ConstantForce>();
    cf.torque = {0, 0, 0.5f};
    cf.relative_torque = {0, 1, 0};
    step(10);  // the body joins at the first step and is pushed in every one
    Vec3 w = rb.angular_velocity();
    // The relative torque of 1 about own y points along world z and adds to the world torque of
    // 0.5. Over 0.2 s the sum of 1.5 gives 0.3 rad/s.
    expect_vec_near(w, Vec3{0, 0, 1.5f} * (10 * 0.02f), 1e-4f);
    EXPECT_NEAR((o.transform().rotation() * Vec3::up()).z, 1.0f, 1e-4f)
        << "spinning about own y leaves own y in place";
    cf.set_enabled(false);
    step(5);
    // With neither torque nor drag left, the spin must hold its value.
    expect_vec_near(rb.angular_velocity(), w, 1e-6f);
}

// [SECTION] Copies, activation and the hierarchy

TEST_F(PhysicsTest, CopiesOfATemplateHaveTheirOwnBodies) {
    GameObject& tmpl = world.create_template("crate");
    box(tmpl);
    Rigidbody& t_rb = body(tmpl, false, false);
    // Set on the template before copying, so each copy must start out with this velocity.
    t_rb.set_velocity({0, 0, 1});
    GameObject& a = world.instantiate(tmpl, {0, 0, 0}, Quat{});
    GameObject& b = world.instantiate(tmpl, {5, 0, 0}, Quat{});
    step(1);
    // Pushes one copy only. If the two shared a body, b would pick up the 3 m/s as well.
    a.get_component<Rigidbody>()->add_force({0, 3, 0}, ForceMode::kVelocityChange);
    step(10);
    expect_vec_near(a.get_component<Rigidbody>()->velocity(), {0, 3, 1}, 1e-5f);
    expect_vec_near(b.get_component<Rigidbody>()->velocity(), {0, 0, 1}, 1e-5f);
    EXPECT_NEAR(b.transform().position().y, 0.0f, 1e-6f);
    EXPECT_EQ(tmpl.transform().position(), Vec3{}) << "the template never simulates";
    // Counts a and b; the template has a Rigidbody too but adds no body.
    EXPECT_EQ(physics.stats().bodies, 2);
}

TEST_F(PhysicsTest, BodiesFollowActivationKeepingVelocity) {
    GameObject& o = make("crate", {0, 0, 0});
    box(o);
    Rigidbody& rb = body(o, false, false);
    rb.set_velocity({1, 0, 0});
    step(5);
    o.set_active(false);
    // The box has moved just 0.1 m and still covers x = 0, so the ray misses because of the
    // deactivation, not the motion. No step runs in between.
    EXPECT_FALSE(physics.raycast({0, 10, 0}, {0, -1, 0})) << "gone at once";
    Vec3 p = o.transform().position();
    step(5);
    EXPECT_EQ(o.transform().position(), p);
    expect_vec_near(rb.velocity(), {1, 0, 0}, 1e-6f);
    o.set_active(true);
    step(5);
    // Velocity survives the pause: five more steps at 1 m/s add 0.1 m to the place where the crate
    // was switched off.
    EXPECT_NEAR(o.transform().position().x, p.x + 5 * 0.02f, 1e-5f);
}

TEST_F(PhysicsTest, DetachKeepsTheWorldPlaceAndStopsFollowingTheParent) {
    GameObject& train = make("train", {0, 0, 0});
    GameObject& wagon = make("wagon", {0, 0, 3}, &train.transform());
    box(wagon);
    Rigidbody& rb = body(wagon, true);
    // Moving the parent carries the kinematic wagon to (10, 0, 3), and the next step brings its
    // body there.
    train.transform().set_position({10, 0, 0});
    step(1);
    RaycastHit hit;
    ASSERT_TRUE(physics.raycast({10, 10, 3}, {0, -1, 0}, 100, kAllLayers, &hit));
    EXPECT_EQ(&hit.collider->game_object(), &wagon);
    EXPECT_EQ(hit.rigidbody(), &rb);

    // The wagon keeps its world place of (10, 0, 3). From here on only its own velocity may move
    // it, so the train's jump to x = 20 must leave its x at 10.
    wagon.transform().set_parent(nullptr);
    rb.set_is_kinematic(false);
    rb.set_use_gravity(false);
    rb.set_velocity({0, 0, 1});
    train.transform().set_position({20, 0, 0});
    step(10);
    expect_vec_near(wagon.transform().position(), {10, 0, 3 + 10 * 0.02f}, 1e-4f);

    // Re-attached under a moving parent while kinematic, it rides along again.
    rb.set_is_kinematic(true);
    // Attach first, then move the train: the wagon stays at z = 3.2 when attached, and the shift
    // of 5 takes it to 8.2, where the ray looks. Its x remains 10 although the train is at 20.
    wagon.transform().set_parent(&train.transform());
    train.transform().translate({0, 0, 5});
    step(1);
    ASSERT_TRUE(physics.raycast({10, 10, 8.2f}, {0, -1, 0}, 100, kAllLayers, &hit));
    EXPECT_EQ(&hit.collider->game_object(), &wagon);
}

TEST_F(PhysicsTest, ColliderDetachedFromUnderItsBodyStaysBehindAsStatic) {
    GameObject& car = make("car", {0, 0, 0});
    Rigidbody& rb = body(car, true);
    GameObject& wheel = make("wheel", {1, 0, 0}, &car.transform());
    box(wheel, {0.5f, 0.5f, 0.5f});
    step(1);
    RaycastHit hit;
    ASSERT_TRUE(physics.raycast({1, 5, 0}, {0, -1, 0}, 10, kAllLayers, &hit));
    // The wheel has no Rigidbody of its own, so its collider belongs to the body on its parent.
    EXPECT_EQ(hit.rigidbody(), &rb);

    wheel.transform().set_parent(nullptr);
    // Moved after the detach, so a collider still tied to the car's body would end up at z = 10.
    car.transform().set_position({0, 0, 10});
    step(2);
    ASSERT_TRUE(physics.raycast({1, 5, 0}, {0, -1, 0}, 10, kAllLayers, &hit));
    EXPECT_EQ(&hit.collider->game_object(), &wheel);
    // No body is left above the wheel in the hierarchy, so the hit reports none.
    EXPECT_EQ(hit.rigidbody(), nullptr);
    // Looks at (1, 0, 10), where the wheel would be had it stayed attached.
    EXPECT_FALSE(physics.raycast({1, 5, 10}, {0, -1, 0}, 10)) << "the car took nothing along";
}

}  // namespace
}  // namespace qv::test
