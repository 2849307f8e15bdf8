// Ray casts and line tests: the first hit honouring the layer mask and the trigger choice,
// the hit's point, normal and distance, and colliders that belong to a body's children.
#include "physics_fixture.h"

namespace qv::test {
namespace {

class Queries : public PhysicsTest {
protected:
    int near_layer = 0, far_layer = 0;
    GameObject* near_box = nullptr;
    GameObject* far_box = nullptr;
    GameObject* zone = nullptr;

    // Along +z from the origin: a trigger at z = 3, a box at 5 ("Near"), a box at 10 ("Far").
    void SetUp() override {
        near_layer = world.layer_id("Near");
        far_layer = world.layer_id("Far");
        zone = &make("zone", {0, 0, 3});
        box(*zone, Vec3::one(), true);
        near_box = &make("near", {0, 0, 5});
        near_box->set_layer(near_layer);
        box(*near_box);
        far_box = &make("far", {0, 0, 10});
        far_box->set_layer(far_layer);
        box(*far_box);
        step(1);
    }
};

struct RayCase {
    const char* name;
    Vec3 origin;
    float max_distance;
    int mask;  // bits: 1 Default, 2 Near, 4 Far
    QueryTriggers triggers;
    const char* want;  // null: no hit
    float want_distance;
};

class RayMask : public Queries, public ::testing::WithParamInterface<RayCase> {};

TEST_P(RayMask, FirstHitThatTheMaskAndTriggerChoiceAllow) {
    const RayCase& c = GetParam();
    uint32_t mask = 0;
    if (c.mask & 1) mask |= 1u << 0;
    if (c.mask & 2) mask |= 1u << near_layer;
    if (c.mask & 4) mask |= 1u << far_layer;
    RaycastHit hit;
    bool got = physics.raycast(c.origin, {0, 0, 2}, c.max_distance, mask, &hit, c.triggers);
    if (!c.want) {
        EXPECT_FALSE(got) << hit.collider->game_object().name();
        return;
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(hit.collider->game_object().name(), c.want);
    EXPECT_NEAR(hit.distance, c.want_distance, 1e-4f);
    EXPECT_NEAR(hit.point.z, c.origin.z + c.want_distance, 1e-4f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(
    Casts, RayMask,
    ::testing::Values(
        RayCase{"all_solid", {0, 0, 0}, kInfiniteDistance, 7, QueryTriggers::kIgnore, "near", 4.5f},
        RayCase{"all_with_triggers", {0, 0, 0}, kInfiniteDistance, 7, QueryTriggers::kCollide,
                "zone", 2.5f},
        RayCase{"triggers_by_default", {0, 0, 0}, kInfiniteDistance, 7, QueryTriggers::kUseGlobal,
                "zone", 2.5f},
        RayCase{"far_only", {0, 0, 0}, kInfiniteDistance, 4, QueryTriggers::kCollide, "far", 9.5f},
        RayCase{"default_only_no_triggers", {0, 0, 0}, kInfiniteDistance, 1, QueryTriggers::kIgnore,
                nullptr, 0},
        RayCase{"too_short", {0, 0, 0}, 4.4f, 6, QueryTriggers::kIgnore, nullptr, 0},
        // From inside a box: the box itself is not hit, the next one is.
        RayCase{"from_inside", {0, 0, 5}, kInfiniteDistance, 6, QueryTriggers::kIgnore, "far", 4.5f}),
    [](const auto& info) { return std::string(info.param.name); });

// [SECTION] Shapes, each alone in a fresh world, struck along +z from the origin.

struct ShapeCase {
    const char* name;
    int shape;        // 0 box, 1 sphere, 2 capsule
    Vec3 dims;        // box size; sphere x = radius; capsule radius, height, direction
    Vec3 euler;       // object rotation, degrees
    Vec3 scale;       // object scale
    Vec3 ray_origin;  // ray goes along +z
    float want_distance;  // < 0: miss
    Vec3 want_normal;
};

class RayShapes : public PhysicsTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(RayShapes, EntryDistanceAndNormal) {
    const ShapeCase& c = GetParam();
    GameObject& o = make("target", {0, 0, 5});
    o.transform().set_rotation(Quat::euler(c.euler));
    o.transform().set_local_scale(c.scale);
    if (c.shape == 0) {
        box(o, c.dims);
    } else if (c.shape == 1) {
        o.add_component<SphereCollider>().set_radius(c.dims.x);
    } else {
        auto& cap = o.add_component<CapsuleCollider>();
        cap.set_radius(c.dims.x);
        cap.set_height(c.dims.y);
        cap.set_direction(int(c.dims.z));
    }
    RaycastHit hit;
    bool got = physics.raycast(c.ray_origin, {0, 0, 1}, 100, kAllLayers, &hit);
    if (c.want_distance < 0) {
        EXPECT_FALSE(got);
        return;
    }
    ASSERT_TRUE(got);
    EXPECT_NEAR(hit.distance, c.want_distance, 1e-4f);
    EXPECT_NEAR(hit.normal.x, c.want_normal.x, 1e-3f);
    EXPECT_NEAR(hit.normal.y, c.want_normal.y, 1e-3f);
    EXPECT_NEAR(hit.normal.z, c.want_normal.z, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, RayShapes,
    ::testing::Values(
        ShapeCase{"box_turned_long_along_z", 0, {1, 3, 1}, {90, 0, 0}, {1, 1, 1}, {0, 0, 0}, 3.5f, {0, 0, -1}},
        ShapeCase{"box_scaled", 0, {1, 1, 1}, {0, 0, 0}, {1, 1, 4}, {0, 0, 0}, 3.0f, {0, 0, -1}},
        ShapeCase{"sphere_scaled_by_largest_axis", 1, {0.5f, 0, 0}, {0, 0, 0}, {2, 1, 1}, {0, 0, 0}, 4.0f,
                  {0, 0, -1}},
        // Off the axis by half the radius: enters at z = 5 - cos(30°) * 0.5.
        ShapeCase{"sphere_off_centre", 1, {0.5f, 0, 0}, {0, 0, 0}, {1, 1, 1}, {0.25f, 0, 0},
                  5 - 0.4330127f, {0.5f, 0, -0.8660254f}},
        ShapeCase{"sphere_missed", 1, {0.5f, 0, 0}, {0, 0, 0}, {1, 1, 1}, {0.6f, 0, 0}, -1, {}},
        // Height 2, radius 0.5: the straight part spans y in [-0.5, 0.5], the caps reach 1.
        ShapeCase{"capsule_upright_side", 2, {0.5f, 2, 1}, {0, 0, 0}, {1, 1, 1}, {0, 0.3f, 0}, 4.5f,
                  {0, 0, -1}},
        ShapeCase{"capsule_upright_cap", 2, {0.5f, 2, 1}, {0, 0, 0}, {1, 1, 1}, {0, 0.8f, 0}, 4.6f,
                  {0, 0.6f, -0.8f}},
        ShapeCase{"capsule_along_z_end_cap", 2, {0.5f, 3, 2}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, 3.5f,
                  {0, 0, -1}},
        ShapeCase{"capsule_top_missed", 2, {0.5f, 2, 1}, {0, 0, 0}, {1, 1, 1}, {0, 1.01f, 0}, -1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Queries, LinecastStopsAtItsEndAndSkipsInactiveObjects) {
    uint32_t solid = (1u << near_layer) | (1u << far_layer);
    RaycastHit hit;
    EXPECT_FALSE(physics.linecast({0, 0, 6}, {0, 0, 9.4f}, solid, &hit));
    EXPECT_TRUE(physics.linecast({0, 0, 6}, {0, 0, 9.6f}, solid, &hit));
    EXPECT_EQ(&hit.collider->game_object(), far_box);
    far_box->set_active(false);
    EXPECT_FALSE(physics.linecast({0, 0, 6}, {0, 0, 12}, solid, &hit));
    far_box->set_active(true);
    EXPECT_TRUE(physics.linecast({0, 0, 6}, {0, 0, 12}, solid, &hit)) << "back before any step";
    EXPECT_FALSE(physics.raycast({0, 0, 0}, {0, 0, 0})) << "no direction, no hit";
}

TEST_F(Queries, ChildCollidersOfABodyAnswerWithTheirOwnLayerAndObject) {
    // One body, two solid colliders on children on different layers.
    GameObject& car = make("car", {0, 5, 0});
    body(car, true);
    GameObject& hood = make("hood", {0, 5, 1}, &car.transform());
    hood.set_layer(near_layer);
    box(hood);
    GameObject& trunk = make("trunk", {0, 5, -1}, &car.transform());
    trunk.set_layer(far_layer);
    box(trunk);
    step(1);
    RaycastHit hit;
    ASSERT_TRUE(physics.raycast({0, 5, 20}, {0, 0, -1}, 100, 1u << far_layer, &hit));
    EXPECT_EQ(&hit.collider->game_object(), &trunk);
    EXPECT_NEAR(hit.point.z, -0.5f, 1e-4f) << "passed through the hood on another layer";
    EXPECT_EQ(hit.rigidbody(), car.get_component<Rigidbody>());
    ASSERT_TRUE(physics.raycast({0, 5, 20}, {0, 0, -1}, 100, kAllLayers, &hit));
    EXPECT_EQ(&hit.collider->game_object(), &hood);
    EXPECT_NEAR(hit.point.z, 1.5f, 1e-4f);

    // Posed by code below the body: the collider moves with it.
    hood.transform().set_local_position({3, 0, 1});
    step(1);
    ASSERT_TRUE(physics.raycast({3, 5, 20}, {0, 0, -1}, 100, kAllLayers, &hit));
    EXPECT_EQ(&hit.collider->game_object(), &hood);
}

}  // namespace
}  // namespace qv::test
