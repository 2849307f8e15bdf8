// The test street. Layout numbers are chosen so the sampled points stay clear of each
// other's shadows and of the particles; see test_scene.h for what is sampled.
#include "test_scene.h"

#include "platform/render/light.h"
#include "platform/render/mesh_kit.h"
#include "platform/render/mesh_renderer.h"

namespace qv::test {

namespace {

// The art sheet's palette.
const Color kAsphalt = Color::hex(0x3B3F4A);
const Color kLaneWhite = Color::hex(0xF2F2F2);
const Color kLaneYellow = Color::hex(0xF5C542);
const Color kSidewalk = Color::hex(0xC9C2B5);
const Color kGrassA = Color::hex(0x6DBE45);
const Color kGrassB = Color::hex(0x5AA83A);
const Color kLeavesA = Color::hex(0x3E9B47);
const Color kLeavesB = Color::hex(0x2F7D3A);
const Color kTrunk = Color::hex(0x8D5A3B);
const Color kGold = Color::hex(0xFFC53D);
const Color kPastels[] = {Color::hex(0xF28B82), Color::hex(0xFBBC04), Color::hex(0xA7D1AB),
                          Color::hex(0xAECBFA), Color::hex(0xD7AEFB)};

// Length of one road tile along z. The mesh and the spacing of the tiles both use it, so
// neighbouring tiles meet without a gap.
constexpr float kSegment = 12.0f;

// Builds a part's placement inside a mesh; angles are in degrees.
Mat4 at(Vec3 p, Vec3 euler = {}, Vec3 s = Vec3::one()) { return Mat4::trs(p, Quat::euler(euler), s); }

// The strips meet edge to edge across x: asphalt to 3, sidewalk from 3 to 4.5, grass from 4.5 to
// 304.5. Their tops lie at 0.1, 0.25 and 0, and objects and sampled points placed on them rely on
// these heights.
MeshData road_segment(Color grass) {
    MeshBuilder b;
    b.box({6, 0.1f, kSegment}, kAsphalt, at({0, 0.05f, 0}));
    for (float side : {-1.0f, 1.0f}) {
        b.box({1.5f, 0.25f, kSegment}, kSidewalk, at({side * 3.75f, 0.125f, 0}));
        b.plane({300, kSegment}, grass, at({side * 154.5f, 0, 0}));
        // Dashes a hair above the asphalt, so they never fight it.
        for (float z : {-3.0f, 3.0f}) b.box({0.14f, 0.02f, 2.4f}, kLaneWhite, at({side * 1.0f, 0.11f, z}));
    }
    // Runs the whole tile, so the yellow line is unbroken from one tile to the next, unlike the
    // dashes.
    b.box({0.12f, 0.02f, kSegment}, kLaneYellow, at({0, 0.11f, 0}));
    return b.take();
}

// The lower ball of leaves reaches down to 0.8, below the trunk's top at 1.2, so no gap shows
// between them.
MeshData tree() {
    MeshBuilder b;
    b.cylinder(0.18f, 1.2f, 6, kTrunk, at({0, 0.6f, 0}));
    b.sphere(0.95f, 0, kLeavesA, at({0, 1.75f, 0}));
    b.sphere(0.6f, 0, kLeavesB, at({0.15f, 2.45f, 0.1f}));
    return b.take();
}

// The origin is on the ground between the wheels and the front faces +z: wheels of radius 0.34 sit
// at height 0.34, and the lamps are half sunk in the front end at z = 1.6.
MeshData car(Color body) {
    MeshBuilder b;
    const Color glass = Color::hex(0x2B3A4A), tyre = Color::hex(0x26282E), light = Color::hex(0xFFF4C2);
    b.bevel_box({1.6f, 0.55f, 3.2f}, 0.12f, body, at({0, 0.55f, 0}));
    b.bevel_box({1.36f, 0.5f, 1.7f}, 0.1f, body, at({0, 1.05f, -0.25f}));
    // It is 0.06 wider and longer than the cabin, so it stands out 0.03 on each side, and it is
    // lower than the cabin, so body colour shows above and below it.
    b.box({1.42f, 0.28f, 1.76f}, glass, at({0, 1.08f, -0.25f}));  // a window band all round
    for (float x : {-0.8f, 0.8f})
        for (float z : {-1.05f, 1.05f}) b.cylinder(0.34f, 0.3f, 8, tyre, at({x, 0.34f, z}, {0, 0, 90}));
    for (float x : {-0.55f, 0.55f}) b.box({0.3f, 0.14f, 0.05f}, light, at({x, 0.62f, 1.6f}));
    return b.take();
}

MeshData coin() {
    MeshBuilder b;
    // Standing on its rim, facing along z; a darker rim around a bright face.
    b.cylinder(0.42f, 0.1f, 12, Color::hex(0xD99A1E), at({}, {90, 0, 0}));
    // Thicker than the rim piece, 0.14 against 0.1, so the bright face stands 0.02 proud on both
    // sides instead of fighting the darker disc.
    b.cylinder(0.33f, 0.14f, 12, kGold, at({}, {90, 0, 0}));
    return b.take();
}

// Meshes and materials are passed as handles, so many objects can share one mesh and still differ
// in pose, scale and tint.
GameObject& place(World& w, const char* name, MeshHandle mesh, MaterialHandle mat, Vec3 pos,
                  Vec3 euler = {}, Vec3 scale = Vec3::one(), Color tint = {}) {
    GameObject& o = w.create(name);
    o.transform().set_local_pose(pos, Quat::euler(euler));
    o.transform().set_local_scale(scale);
    o.add_component<MeshRenderer>(mesh, mat).set_tint(tint);
    return o;
}

}  // namespace

// The returned pointers refer to components living in the world, so they are good only while those
// objects exist.
TestScene build_test_scene(World& world, RenderSystem& rs) {
    RenderDevice& dev = rs.device();
    TestScene out;
    const MaterialHandle plain = rs.default_material();

    RenderSettings& look = rs.settings();
    look.sky = {Color::hex(0x6EC6FF), Color::hex(0xCDEBFF), Color::hex(0xCDEBFF)};
    // The fog has the colour of the lower sky, so far things fade into it. With squared falloff
    // the far box, about 244 away, keeps exp(-(244 * 0.006)^2), some 12% of its own colour, while
    // the bollard at about 15 keeps 99%.
    look.fog = {true, Color::hex(0xCDEBFF), 0.006f, FogMode::exponential_squared};

    GameObject& cam_obj = world.create("Main Camera");
    cam_obj.set_tag("MainCamera");
    // Pitched 24 degrees down from height 10, the middle of the picture meets the ground about 22
    // ahead, near z = 7.5.
    cam_obj.transform().set_local_pose({0, 10, -15}, Quat::euler(24, 0, 0));
    out.camera = &cam_obj.add_component<Camera>();
    out.camera->set_field_of_view(50);
    out.camera->set_far_plane(500);

    // Warm sun from above-front-left: it travels right, down and away from the camera.
    GameObject& sun = world.create("Sun");
    sun.transform().set_euler_angles({50, 40, 0});
    Light& light = sun.add_component<Light>();
    light.set_shadows(ShadowMode::soft);
    light.set_shadow_strength(0.55f);
    light.set_intensity(0.9f);

    MeshHandle seg_a = dev.create_mesh(road_segment(kGrassA));
    MeshHandle seg_b = dev.create_mesh(road_segment(kGrassB));
    // Starts one tile behind the origin and covers z from -12 to 312. In C++ -1 % 2 is -1, which
    // counts as true, so the two grass shades alternate across zero too.
    for (int i = -1; i < 26; ++i)
        place(world, "Road", i % 2 ? seg_a : seg_b, plain, {0, 0, float(i) * kSegment + kSegment * 0.5f});

    // Pastel blocks on both sides, one instanced mesh tinted per block.
    MeshHandle block = dev.create_mesh(make_bevel_box({1, 1, 1}, 0.06f, Color{}));
    // A fixed seed gives the same street on each run, which the sampled points depend on; the
    // unsigned arithmetic wraps by definition.
    uint32_t lcg = 7;
    auto next = [&] {
        lcg = lcg * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly, and dividing by 2^24 gives a value from 0 up to but
        // not including 1.
        return float(lcg >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 30; ++i) {
        for (float side : {-1.0f, 1.0f}) {
            float z = float(i) * 9.0f + next() * 2.0f;
            // A block is at most 5 deep, so one at z = 8 ends by 10.5 and one at 16 begins no
            // earlier than 13.5, just the span the yellow block fills.
            if (side > 0 && z > 8 && z < 16) continue;  // room for the sampled yellow block
            if (z < 4) continue;                         // out of the camera's face
            // Half the height as y stands the block on the ground. At most 4.5 wide and centred at
            // 10.5 or further out, it keeps its inner face beyond 8.25, clear of the trees and the
            // sampled grass.
            float h = 3.0f + next() * 5.0f, wdt = 3.0f + next() * 1.5f;
            place(world, "Block", block, plain, {side * (10.5f + next()), h * 0.5f, z}, {},
                  {wdt, h, 3.0f + next() * 2.0f}, kPastels[(i * 2 + (side > 0)) % 5]);
        }
    }
    place(world, "Tower", block, plain, {-8, 7, 24}, {}, {3, 14, 3}, kPastels[0]);
    place(world, "YellowBlock", block, plain, {11, 2, 12}, {}, {3, 4, 3}, kPastels[1]);
    // The block is 4 high and centred at 2, so its top face is at 4.
    out.points.lit_box_top = {11, 4, 12};

    MeshHandle tree_mesh = dev.create_mesh(tree());
    for (int i = 0; i < 30; ++i) {
        float z = 2.0f + float(i) * 8.0f;
        bool left_clear = z > 6 && z < 38;    // the sampled sidewalk
        // Tests z, though the right-hand tree stands at z + 4: leaving out z = 10 and 18 removes
        // the trees at 14 and 22.
        bool right_clear = z > 6 && z < 22;   // the sampled grass and block
        if (!left_clear) place(world, "Tree", tree_mesh, plain, {-6.2f, 0, z}, {0, float(i) * 37, 0});
        if (!right_clear) place(world, "Tree", tree_mesh, plain, {6.4f, 0, z + 4}, {0, float(i) * 53, 0});
    }
    // Going back towards the sun from here, the ray enters the tower's side at x = -6.5 near z =
    // 24.7 and height 5.4, well below its top at 14. Moving the tower or turning the sun means
    // working this point out again.
    out.points.shadowed = {-3.75f, 0.25f, 28};
    out.points.lit = {-3.75f, 0.25f, 16};
    out.points.grass = {7.8f, 0, 14.5f};

    // Cars are lifted by 0.1 to stand on the asphalt, not in it; the taxi is turned round to face
    // the camera.
    place(world, "Player", dev.create_mesh(car(Color::hex(0xE53935))), plain, {1.5f, 0.1f, 3});
    place(world, "Taxi", dev.create_mesh(car(Color::hex(0xFFD23F))), plain, {-1.6f, 0.1f, 17}, {0, 180, 0});
    MeshHandle coin_mesh = dev.create_mesh(coin());
    for (int i = 0; i < 6; ++i) place(world, "Coin", coin_mesh, plain, {0, 0.8f, 7.0f + float(i) * 2.5f});

    MeshHandle cube = dev.create_mesh(make_box({1, 1, 1}, Color{}));
    place(world, "FarBox", cube, plain, {0, 3, 230}, {}, {5, 6, 2}, kAsphalt);
    place(world, "Bollard", cube, plain, {2.6f, 0.5f, -3}, {}, {0.8f, 1, 0.8f}, kAsphalt);
    // The near face of a box 2 deep centred at 230. The bollard's point below is its top face, and
    // both boxes have the asphalt colour.
    out.points.far_box = {0, 3, 229};
    out.points.near_dark = {2.6f, 1.0f, -3};

    // Exhaust smoke: soft grey puffs that grow and fade, drifting up and back.
    {
        GameObject& o = world.create("Smoke");
        o.transform().set_local_pose({1.1f, 0.45f, 1.4f}, Quat::euler(-50, 180, 0));
        ParticleSettings s;
        // With lives up to 1.8 s, about 33 puffs at most are alive together, within the 64 given
        // below.
        s.rate_over_time = 18;
        s.lifetime_min = 1.2f;
        s.lifetime_max = 1.8f;
        s.speed_min = 0.8f;
        s.speed_max = 1.3f;
        s.size_min = 0.3f;
        s.size_max = 0.45f;
        s.end_size = 3.0f;
        s.start_color = {0.82f, 0.83f, 0.86f, 0.4f};
        s.end_color = {1, 1, 1, 0};
        s.gravity_modifier = -0.03f;
        s.angle = 15;
        s.radius = 0.05f;
        out.smoke = &o.add_component<ParticleSystem>(s, 64);
    }
    // Wall sparks: small bright additive squares thrown up and falling.
    {
        GameObject& o = world.create("Sparks");
        // Tilted up and turned to throw towards -x, from the right edge of the asphalt back over
        // the road.
        o.transform().set_local_pose({3.0f, 0.5f, 8}, Quat::euler(-60, -90, 0));
        ParticleSettings s;
        s.rate_over_time = 70;
        s.lifetime_min = 0.25f;
        s.lifetime_max = 0.5f;
        s.speed_min = 3;
        s.speed_max = 6;
        s.size_min = 0.08f;
        s.size_max = 0.13f;
        s.start_color = Color::hex(0xFFB300);
        s.end_color = {1, 0.3f, 0.1f, 0};
        s.gravity_modifier = 1.2f;
        s.angle = 35;
        s.radius = 0.05f;
        s.sprite = ParticleShape::square;
        s.blend = BlendMode::additive;
        out.sparks = &o.add_component<ParticleSystem>(s, 128);
    }
    // A coin burst: gold discs thrown up from a picked-up coin.
    {
        GameObject& o = world.create("CoinBurst");
        o.transform().set_local_pose({0, 1.2f, 12}, Quat::euler(-90, 0, 0));
        ParticleSettings s;
        s.duration = 1.1f;  // a pickup every cycle, so some are always in the air
        // No steady stream: the discs come from the burst alone.
        s.rate_over_time = 0;
        s.bursts[0] = {0, 24};
        s.burst_count = 1;
        // Longer than the 1.1 s cycle, so two bursts overlap for 0.3 s: 48 discs, still under 64.
        s.lifetime_min = s.lifetime_max = 1.4f;
        s.speed_min = 3;
        s.speed_max = 4.5f;
        s.size_min = s.size_max = 0.34f;
        s.start_color = kGold;
        s.end_color = {1, 1, 1, 0.6f};
        s.gravity_modifier = 0.7f;
        s.shape = EmitShape::cone;
        s.angle = 40;
        s.radius = 0.2f;
        s.randomize_direction = 0.2f;
        out.coins = &o.add_component<ParticleSystem>(s, 64);
    }
    return out;
}

}  // namespace qv::test
