// Frustum planes and box tests (what culling and visibility rest on), world boxes after
// transforms, and the handle table that keeps stale handles from reaching reused slots.
#include <gtest/gtest.h>

#include "platform/render/camera_math.h"
#include "platform/render/frustum.h"
#include "platform/render/resource_table.h"

namespace qv {
namespace {

// Tests the geometry with boxes placed by hand and the handle table with plain ints, so no scene
// or device is needed. The frustum tests build planes from a camera's view_projection matrix and
// probe them with boxes given by centre and half size, placed just either side of a plane. The
// other tests check that a transformed box stays tight around its corners, and that a reused slot
// gets a handle unlike the old one.
Aabb box_at(Vec3 c, float half) {
    Aabb b;
    b.min = c - Vec3{half, half, half};
    b.max = c + Vec3{half, half, half};
    return b;
}

TEST(Frustum, BoxesInsideOnTheEdgeAndOutside) {
    CameraDesc cam;  // at the origin looking along +z, fov 60, 16:9
    cam.near_plane = 0.5f;
    cam.far_plane = 100;
    Frustum f = Frustum::from_matrix(view_projection(cam, 16.0f / 9.0f));
    float half_h = std::tan(30 * kDeg2Rad) * 10;  // half the view's height at z = 10
    // At z = 10 the top plane is at y = 5.77. A box centred 0.4 above it reaches down to 5.67 and
    // is seen; one 1.2 above stops at 6.47 and is not. At the far plane, 100.4 - 0.5 = 99.9 is
    // inside and 100.6 - 0.5 = 100.1 is outside.
    struct Case {
        Vec3 at;
        float half;
        bool seen;
        const char* what;
    } cases[] = {
        {{0, 0, 10}, 0.5f, true, "straight ahead"},
        {{0, 0, -10}, 0.5f, false, "behind"},
        {{0, half_h + 0.4f, 10}, 0.5f, true, "straddles the top plane"},
        {{0, half_h + 1.2f, 10}, 0.5f, false, "clear above the top plane"},
        {{half_h * 16 / 9 + 0.4f, 0, 10}, 0.5f, true, "straddles the right plane"},
        {{0, 0, 100.4f}, 0.5f, true, "straddles the far plane"},
        {{0, 0, 100.6f}, 0.5f, false, "past the far plane"},
        {{0, 0, 0.2f}, 0.2f, false, "in front of the eye but before the near plane"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f.intersects(box_at(c.at, c.half)), c.seen) << c.what;
        // The sphere uses the half size as its radius and is smaller than the box, so the offsets
        // are chosen to give both the same answer: 0.4 above the top plane is 0.4 * cos 30 = 0.35
        // from it, within 0.5.
        EXPECT_EQ(f.intersects_sphere(c.at, c.half), c.seen) << c.what << " (sphere)";
    }
    EXPECT_TRUE(f.contains({0, 0, 50}));
    EXPECT_FALSE(f.intersects(Aabb{})) << "an empty box is never seen";
}

TEST(Frustum, OrthographicViewsCutAStraightSlab) {
    CameraDesc cam;
    cam.projection = Projection::orthographic;
    cam.ortho_size = 5;
    cam.position = {0, 20, 0};
    cam.rotation = Quat::euler(90, 0, 0);  // looking down
    Frustum f = Frustum::from_matrix(view_projection(cam, 1.0f));
    // Size 5 at aspect 1 reaches 5 units each way at any depth. This box ends at 4.9; the next one
    // starts at 5.1.
    EXPECT_TRUE(f.intersects(box_at({4.5f, 0, -4.5f}, 0.4f)));
    EXPECT_FALSE(f.intersects(box_at({5.6f, 0, 0}, 0.5f)));
    EXPECT_FALSE(f.intersects(box_at({0, 21, 0}, 0.5f))) << "above the camera";
}

TEST(Frustum, WorldBoxesHoldTheTransformedCorners) {
    Aabb unit = box_at({0, 0, 0}, 0.5f);
    Mat4 m = Mat4::trs({10, 0, 0}, Quat::angle_axis(45, Vec3::up()), {2, 1, 1});
    Aabb w = transform_aabb(unit, m);
    for (int i = 0; i < 8; ++i) {
        // The three low bits of i pick the sign on x, y and z, so the loop visits all eight
        // corners.
        Vec3 corner = m.transform_point({i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f});
        EXPECT_GE(corner.x, w.min.x - 1e-5f);
        EXPECT_LE(corner.x, w.max.x + 1e-5f);
        EXPECT_GE(corner.z, w.min.z - 1e-5f);
        EXPECT_LE(corner.z, w.max.z + 1e-5f);
    }
    // Scaling gives half sizes 1 and 0.5 on x and z, and the 45 degree turn adds their
    // projections: 1.5 * 0.707 = 1.06. A box around the bounding sphere would give 1.22.
    EXPECT_NEAR(w.extents().x, (2 + 1) * 0.5f * std::sqrt(0.5f), 1e-4f) << "tight, not the sphere";
    EXPECT_NEAR(w.extents().y, 0.5f, 1e-5f);
}

TEST(ResourceTable, StaleHandlesMissAfterTheSlotIsReused) {
    ResourceTable<MeshHandle, int> t;
    EXPECT_EQ(t.get(MeshHandle{}), nullptr) << "zero is none";
    MeshHandle a = t.add(1), b = t.add(2);
    ASSERT_NE(a, b);
    EXPECT_TRUE(t.remove(a));
    EXPECT_FALSE(t.remove(a)) << "twice is harmless";
    MeshHandle c = t.add(3);  // takes a's slot
    // Both handles name the same slot, so only the rest of the handle can tell the stale one from
    // the new one.
    EXPECT_EQ(t.slot(c), t.slot(a));
    EXPECT_NE(c, a);
    EXPECT_EQ(t.get(a), nullptr) << "the old handle does not reach the new value";
    ASSERT_NE(t.get(c), nullptr);
    EXPECT_EQ(*t.get(c), 3);
    EXPECT_EQ(*t.get(b), 2);
    // The survivors are b and c; the second remove of a must not have lowered the count.
    EXPECT_EQ(t.live_count(), 2u);
}

}  // namespace
}  // namespace qv
