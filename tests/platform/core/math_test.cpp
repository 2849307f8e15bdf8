// The blend helpers and rotation conventions game code leans on, and the random draws.
#include <gtest/gtest.h>

#include "platform/core/math.h"
#include "platform/core/random.h"

namespace qv {
namespace {

// Compares each component with an absolute tolerance, as float rotations rarely give exact zeros
// and ones.
void expect_near(Vec3 a, Vec3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Math, BlendAndStepTowards) {
    // The clamped form treats 1.5 as 1 and -1 as 0, so it stays within 2 to 4. Unclamped, 2 + (4 -
    // 2) * 1.5 gives 5.
    EXPECT_FLOAT_EQ(blend(2, 4, 1.5f), 4);
    EXPECT_FLOAT_EQ(blend(2, 4, -1), 2);
    EXPECT_FLOAT_EQ(blend_unclamped(2, 4, 1.5f), 5);
    EXPECT_FLOAT_EQ(step_towards(0, 1, 0.3f), 0.3f);
    EXPECT_FLOAT_EQ(step_towards(0.9f, 1, 0.3f), 1) << "never past the target";
    // The step is a distance without sign: going down from 5 towards -5 by 2 gives 3.
    EXPECT_FLOAT_EQ(step_towards(5, -5, 2), 3);
}

TEST(Math, SignedYawIntoHalfOpenRange) {
    // The range excludes -180 and includes 180, so both inputs give 180. Others shift by whole
    // turns: 190 - 360 = -170 and -720.5 + 720 = -0.5.
    struct Case { float in, out; } cases[] = {{180, 180}, {-180, 180}, {190, -170}, {-190, 170},
                                             {540, 180}, {359, -1}, {0, 0}, {-720.5f, -0.5f}};
    for (auto c : cases) EXPECT_NEAR(signed_yaw(c.in), c.out, 1e-4) << c.in;
}

TEST(Math, EulerTurnsZThenXThenY) {
    // Roll 90 then yaw 90: the right axis goes up by the roll, then stays up.
    Quat q = Quat::euler(0, 90, 90);
    // Yaw first would send right to (0, 0, -1), which the roll about z leaves there, so this
    // result pins the order.
    expect_near(q * Vec3::right(), {0, 1, 0});
    // Pitch 90 then yaw 90: forward goes down by the pitch, yaw leaves it down.
    Quat p = Quat::euler(90, 90, 0);
    expect_near(p * Vec3::forward(), {0, -1, 0});
    expect_near(Quat::euler(0, 90, 0) * Vec3::forward(), {1, 0, 0});
}

TEST(Math, EulerAnglesRoundTrip) {
    Vec3 cases[] = {{10, 20, 30}, {-30, 200, 5}, {0, 359, 0}, {45, 0, -60}};
    for (Vec3 e : cases) {
        Quat q = Quat::euler(e);
        // Compares rotations, not angles, because different angle triples can describe the same
        // turn.
        Quat back = Quat::euler(q.euler_angles());
        EXPECT_LT(angle_between(q, back), 0.05f);
    }
}

TEST(Math, RotationBlendTakesShorterArcAndClamps) {
    Quat a = Quat::euler(0, 10, 0);
    Quat b = Quat::euler(0, 350, 0);
    // A quaternion and its negation are the same rotation. Negating b makes a plain blend take the
    // long way round; the short arc from 10 to 350 degrees has its middle at 0, the identity.
    Quat negated{-b.x, -b.y, -b.z, -b.w};
    Quat m = rotation_blend(a, negated, 0.5f);
    EXPECT_LT(angle_between(m, Quat{}), 0.05f);
    EXPECT_LT(angle_between(rotation_blend(a, b, 2.0f), b), 0.05f);
}

TEST(Math, MatrixInverseAndLookRotation) {
    Mat4 m = Mat4::trs({1, 2, 3}, Quat::euler(10, 20, 30), {2, 2, 2});
    expect_near(m.inverse().transform_point(m.transform_point({4, 5, 6})), {4, 5, 6});
    // The direction is deliberately not of unit length.
    Quat look = Quat::look_rotation({1, 0, 1});
    expect_near(look * Vec3::forward(), normalize(Vec3{1, 0, 1}));
}

TEST(RandomDraws, RangesAndSeeding) {
    Random r(7), r2(7);
    bool saw_low = false;
    for (int i = 0; i < 10000; ++i) {
        int v = r.range(3, 6);
        ASSERT_GE(v, 3);
        ASSERT_LT(v, 6) << "upper bound excluded";
        saw_low |= v == 3;
        float f = r.range(-1.0f, 1.0f);
        ASSERT_GE(f, -1.0f);
        ASSERT_LE(f, 1.0f);
        ASSERT_LE(length(r.inside_unit_sphere()), 1.0f + 1e-6f);
        ASSERT_NEAR(length(r.on_unit_sphere()), 1.0f, 1e-5f);
    }
    EXPECT_TRUE(saw_low);
    // An empty range returns its lower bound.
    EXPECT_EQ(r2.range(5, 5), 5);
    Random a(42), b(42);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(a.next_u32(), b.next_u32());
}

}  // namespace
}  // namespace qv
