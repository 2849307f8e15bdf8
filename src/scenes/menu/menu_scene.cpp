// The menu diorama: a round grass island with the car on a turntable in the middle, the
// shop corner and the task board to the left, the Floopy arcade behind, the settings
// corner with the radio and the gift chest to the right. One camera rig at the middle
// turns about the turntable; its camera child moves between the views by animation.
// Objects are named as the menu's classes and scripts address them ("GiftChest",
// "TaskBoard", "FloopyArcade/FloopyScreen", "SettingsCorner/Radio", "Car0".."Car9").
#include "scenes/menu/menu_scene.h"

#include <cmath>

#include "menu/camera_handler.h"
#include "menu/car_menu_id.h"
#include "menu/cars_manager.h"
#include "menu/gift_gauge.h"
#include "menu/menu_manager.h"
#include "menu/menu_ui_manager.h"
#include "menu/shop_animator.h"
#include "platform/anim/animator.h"
#include "platform/anim/animator_controller.h"
#include "platform/audio/audio_listener.h"
#include "platform/audio/audio_source.h"
#include "platform/physics/collider.h"
#include "platform/physics/constant_force.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/mesh_kit.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/particle_system.h"
#include "platform/render/render_device.h"
#include "platform/render/render_system.h"
#include "platform/storage/prefs.h"
#include "progress/progress_manager.h"
#include "progress/settings.h"
#include "progress/task_manager.h"
#include "run/player_maker.h"
#include "scenes/art/car_art.h"
#include "scenes/floopy_scene.h"
#include "scenes/menu/menu_corners.h"
#include "platform/ui/button.h"
#include "platform/ui/text.h"
#include "scenes/menu/task_panel.h"
#include "scenes/sounds.h"

namespace qv {

namespace {

// Builds the menu as a tree of named objects and wires them to the menu's classes. Meshes come
// from a cache kept per render device. The camera rig is made before the garage and the props
// because it carries the MenuManager they are tied to; the interface then takes the menu and the
// filled garage, and the arcade is linked last to the interface, cabinet and camera. Clips and
// find() reach objects by name, so names and hierarchy must change together with them. Props and
// camera views share the same spots, so a view follows a prop that is moved.
Mat4 at(float x, float y, float z) { return Mat4::trs({x, y, z}, Quat{}, Vec3::one()); }
Mat4 at(Vec3 p, Quat r, Vec3 s = Vec3::one()) { return Mat4::trs(p, r, s); }

// [SECTION] Palette

constexpr Color kGrass = Color::hex(0x6DBE45);
constexpr Color kSand = Color::hex(0xE8D29A);
constexpr Color kStone = Color::hex(0xC9C2B5);
constexpr Color kAsphalt = Color::hex(0x3B3F4A);
constexpr Color kLaneWhite = Color::hex(0xF2F2F2);
constexpr Color kLaneYellow = Color::hex(0xF5C542);
constexpr Color kTrunk = Color::hex(0x8D5A3B);
constexpr Color kLeaves = Color::hex(0x3E9B47);
constexpr Color kLeavesDark = Color::hex(0x2F7D3A);
constexpr Color kWood = Color::hex(0xB07A4A);
constexpr Color kWoodDark = Color::hex(0x7A4E2D);
constexpr Color kCork = Color::hex(0xD9A066);
constexpr Color kPaper = Color::hex(0xFFFDF5);
constexpr Color kOrange = Color::hex(0xFFB300);
constexpr Color kPink = Color::hex(0xFF5C8A);
constexpr Color kRed = Color::hex(0xE63946);
constexpr Color kGold = Color::hex(0xFFC53D);
constexpr Color kBlue = Color::hex(0xAECBFA);
constexpr Color kLilac = Color::hex(0xD7AEFB);
constexpr Color kInk = Color::hex(0x1B2230);
constexpr Color kMetal = Color::hex(0xB0B7BF);

// Where the props stand; each turns its front (-z) to a point in front of the turntable,
// between the middle and the overview's camera.
struct Spot {
    Vec3 pos;
    float yaw;
};
// The yaw turns the prop's -z towards the point (0, 0, -3). For the shop at (-8, 3) it is
// atan2(-8, 6), about -53.1 degrees, which makes its front point along (0.8, 0, -0.6), straight
// from the shop to that point.
Spot spot(float x, float z) { return {{x, 0, z}, std::atan2(x, z + 3.0f) * kRad2Deg}; }
const Spot kShop = spot(-8.0f, 3.0f);
const Spot kBoard = spot(-4.2f, 7.6f);
const Spot kArcade = spot(3.6f, 8.0f);
const Spot kSettings = spot(8.2f, 4.2f);
const Spot kChest = spot(5.6f, -0.6f);

// [SECTION] Meshes, made once per drawing device (the menu is loaded again after every run)

MeshData island_mesh() {
    MeshBuilder b;
    b.cylinder(15.5f, 1.2f, 18, Color::hex(0x8A6A4A), at(0, -0.75f, 0));
    // The grass ends at y = 0 (-0.15 + 0.15), the ground on which the spots place the props. The
    // flat layers above it have tops at different heights, so that overlapping ones do not
    // flicker.
    b.cylinder(15.0f, 0.3f, 18, kGrass, at(0, -0.15f, 0));
    b.cylinder(4.2f, 0.04f, 16, kStone, at(0, 0.02f, 0));
    // A stretch of road past the front of the island, with its marks.
    b.box({31, 0.05f, 3.2f}, kAsphalt, at(0, 0.03f, -11.0f));
    // The asphalt's top is at 0.055. These dashes reach from 0.06 to 0.07 and the yellow lines
    // from 0.056 to 0.068, so both lie just clear of it. Fifteen dashes, 2 apart, run from x = -14
    // to 14.
    for (int i = -7; i <= 7; ++i) b.box({1.2f, 0.01f, 0.14f}, kLaneWhite, at(float(i) * 2.0f, 0.065f, -11.0f));
    b.box({31, 0.012f, 0.1f}, kLaneYellow, at(0, 0.062f, -12.45f));
    b.box({31, 0.012f, 0.1f}, kLaneYellow, at(0, 0.062f, -9.55f));
    // Paths of sand from the turntable out to each corner.
    const Spot spots[] = {kShop, kBoard, kArcade, kSettings, kChest};
    for (const Spot& s : spots) {
        Vec3 mid = s.pos * 0.55f;
        // The strip is 4.5 shorter than the way from the middle to the spot and is centred at 0.55
        // of that way. For the arcade, about 8.77 away, it is 4.27 long and runs from about 2.7 to
        // 7.0. Its inner end disappears under the stone disc, whose top (0.04) is above the sand's
        // (0.03). A spot nearer than 4.5 would give a negative length.
        float len = std::sqrt(s.pos.x * s.pos.x + s.pos.z * s.pos.z) - 4.5f;
        // This yaw follows the line from the island's middle, unlike Spot::yaw, which aims at a
        // point 3 in front of it.
        float yaw = std::atan2(s.pos.x, s.pos.z) * kRad2Deg;
        b.box({1.3f, 0.03f, len}, kSand, at({mid.x, 0.015f, mid.z}, Quat::euler(0, yaw, 0)));
    }
    return b.take();
}

MeshData turntable_mesh() {
    MeshBuilder b;
    // The disc's top is at 0.26, and build_garage stands the cars at 0.27; the two heights have to
    // change together.
    b.cylinder(2.6f, 0.26f, 16, Color::hex(0xF2F2F2), at(0, 0.13f, 0));
    b.cylinder(2.75f, 0.12f, 16, kPink, at(0, 0.06f, 0));
    for (int i = 0; i < 8; ++i) {
        float a = float(i) * 45;
        b.box({0.16f, 0.02f, 2.2f}, Color::hex(0xE0E0E0), at({0, 0.27f, 0}, Quat::euler(0, a, 0)));
    }
    return b.take();
}

// Kind 0 is a pointed tree of two cones; any other value gives the round one.
MeshData tree_mesh(int kind) {
    MeshBuilder b;
    if (kind == 0) {
        b.cylinder(0.18f, 1.2f, 6, kTrunk, at(0, 0.6f, 0));
        b.cone(1.0f, 1.6f, 7, kLeaves, at(0, 1.5f, 0));
        b.cone(0.75f, 1.3f, 7, kLeavesDark, at(0, 2.3f, 0));
    } else {
        b.cylinder(0.2f, 1.0f, 6, kTrunk, at(0, 0.5f, 0));
        b.sphere(1.0f, 1, kLeaves, at(0, 1.7f, 0));
        b.sphere(0.6f, 1, kLeavesDark, at(0.5f, 2.1f, 0.2f));
    }
    return b.take();
}

MeshData shop_mesh() {
    MeshBuilder b;
    b.bevel_box({3.6f, 2.4f, 2.6f}, 0.1f, kBlue, at(0, 1.2f, 0));
    b.box({3.9f, 0.25f, 2.9f}, Color::hex(0xF28B82), at(0, 2.52f, 0));
    // A striped awning over the counter and the counter itself.
    for (int i = 0; i < 6; ++i)
        b.box({0.6f, 0.08f, 1.0f}, i % 2 ? kLaneWhite : kRed,
              at({-1.5f + 0.6f * float(i), 2.0f, -1.7f}, Quat::euler(-20, 0, 0)));
    b.box({3.2f, 0.9f, 0.5f}, kWood, at(0, 0.45f, -1.5f));
    b.box({3.3f, 0.08f, 0.6f}, kWoodDark, at(0, 0.92f, -1.5f));
    b.box({2.6f, 1.0f, 0.05f}, kInk, at(0, 1.5f, -1.31f));
    // The sign: a plank with three coins.
    b.bevel_box({2.4f, 0.6f, 0.12f}, 0.05f, kOrange, at(0, 3.05f, -1.0f));
    for (int i = 0; i < 3; ++i)
        b.cylinder(0.2f, 0.06f, 10, kGold, at({-0.7f + 0.7f * float(i), 3.05f, -1.08f}, Quat::euler(90, 0, 0)));
    // Tyres stacked at its side.
    for (int i = 0; i < 3; ++i)
        b.cylinder(0.45f, 0.28f, 10, Color::hex(0x23252B), at(2.3f, 0.15f + 0.3f * float(i), -0.6f));
    return b.take();
}

// The shop's wobbling mascot: a tube man on a fan, pivoting at its base.
MeshData mascot_mesh() {
    MeshBuilder b;
    b.cylinder(0.3f, 0.3f, 8, kMetal, at(0, 0.15f, 0));
    b.cylinder(0.2f, 1.6f, 8, kPink, at(0, 1.1f, 0));
    b.sphere(0.26f, 1, kPink, at(0, 2.05f, 0));
    b.box({0.08f, 0.08f, 0.03f}, kInk, at(-0.09f, 2.1f, -0.24f));
    b.box({0.08f, 0.08f, 0.03f}, kInk, at(0.09f, 2.1f, -0.24f));
    b.cylinder(0.08f, 0.9f, 6, kPink, at({-0.4f, 1.6f, 0}, Quat::euler(0, 0, 55)));
    b.cylinder(0.08f, 0.9f, 6, kPink, at({0.4f, 1.6f, 0}, Quat::euler(0, 0, -55)));
    return b.take();
}

MeshData board_mesh() {
    MeshBuilder b;
    b.cylinder(0.1f, 2.6f, 6, kWoodDark, at(-1.5f, 1.3f, 0));
    b.cylinder(0.1f, 2.6f, 6, kWoodDark, at(1.5f, 1.3f, 0));
    b.bevel_box({3.4f, 2.0f, 0.14f}, 0.05f, kWood, at(0, 1.65f, 0));
    // The cork's face is at z -0.105. build_props hangs the notes at -0.14, just in front of it.
    b.box({3.1f, 1.7f, 0.05f}, kCork, at(0, 1.62f, -0.08f));
    b.bevel_box({2.0f, 0.45f, 0.14f}, 0.05f, kOrange, at(0, 2.85f, 0));
    return b.take();
}

MeshData note_mesh(Color pin) {
    MeshBuilder b;
    b.box({0.8f, 0.95f, 0.02f}, kPaper);
    for (int i = 0; i < 3; ++i) b.box({0.56f, 0.05f, 0.01f}, Color::hex(0x9AA3B5), at(0, 0.18f - 0.16f * float(i), -0.015f));
    b.sphere(0.06f, 0, pin, at(0, 0.4f, -0.04f));
    return b.take();
}

MeshData chest_base_mesh() {
    MeshBuilder b;
    b.bevel_box({1.4f, 0.75f, 0.95f}, 0.06f, kRed, at(0, 0.375f, 0));
    // The gold bands are 1.44 x 0.99 around a 1.4 x 0.95 box, so they stand out 0.02 on each side
    // rather than share its faces.
    b.box({1.44f, 0.12f, 0.99f}, kGold, at(0, 0.62f, 0));
    b.box({0.16f, 0.77f, 0.99f}, kGold, at(-0.45f, 0.38f, 0));
    b.box({0.16f, 0.77f, 0.99f}, kGold, at(0.45f, 0.38f, 0));
    return b.take();
}

// The lid pivots at its back edge: the mesh sits in front of its origin.
MeshData chest_lid_mesh() {
    MeshBuilder b;
    // The lid is 0.97 deep and centred at -0.485, so its back edge lies on the origin. build_props
    // hangs it at z 0.485 and y 0.75, the chest's back and top edge, which brings the lid over the
    // base.
    b.bevel_box({1.42f, 0.32f, 0.97f}, 0.08f, kRed, at(0, 0.16f, -0.485f));
    b.box({0.16f, 0.34f, 0.99f}, kGold, at(-0.45f, 0.16f, -0.485f));
    b.box({0.16f, 0.34f, 0.99f}, kGold, at(0.45f, 0.16f, -0.485f));
    b.box({0.26f, 0.26f, 0.06f}, kGold, at(0, 0.02f, -0.99f));
    return b.take();
}

MeshData arcade_mesh() {
    MeshBuilder b;
    b.bevel_box({1.5f, 1.1f, 1.1f}, 0.06f, kPink, at(0, 0.55f, 0));
    b.bevel_box({1.5f, 1.5f, 0.8f}, 0.06f, kPink, at(0, 1.85f, 0.15f));
    b.box({1.56f, 0.1f, 1.16f}, kInk, at(0, 0.05f, 0));
    // The control deck: a slope with a stick and two buttons.
    b.wedge({1.5f, 0.3f, 0.55f}, kLilac, at({0, 1.1f, -0.3f}, Quat::euler(0, 180, 0)));
    b.cylinder(0.04f, 0.16f, 6, kInk, at(-0.35f, 1.27f, -0.35f));  // short: the screen is right above
    b.sphere(0.08f, 0, kRed, at(-0.35f, 1.36f, -0.35f));
    b.cylinder(0.08f, 0.06f, 8, kGold, at(0.2f, 1.3f, -0.35f));
    b.cylinder(0.08f, 0.06f, 8, Color::hex(0x4CC9F0), at(0.45f, 1.3f, -0.35f));
    // The marquee on top.
    b.bevel_box({1.6f, 0.45f, 0.9f}, 0.05f, kGold, at(0, 2.82f, 0.1f));
    b.box({1.3f, 0.25f, 0.02f}, kOrange, at(0, 2.82f, -0.36f));
    // A frame round the screen, which stands upright as the game is played.
    b.box({0.82f, 1.16f, 0.04f}, kInk, at(0, 1.9f, -0.26f));
    return b.take();
}

// A toy helicopter on the marquee; its rotor is the menu's TappyWings.
MeshData toy_body_mesh() {
    MeshBuilder b;
    b.sphere(0.28f, 1, Color::hex(0x4CC9F0));
    b.cylinder(0.05f, 0.55f, 6, Color::hex(0x4CC9F0), at({0, 0.02f, 0.4f}, Quat::euler(90, 0, 0)));
    b.box({0.05f, 0.25f, 0.12f}, kOrange, at(0, 0.1f, 0.66f));
    b.box({0.3f, 0.12f, 0.02f}, kInk, at(0, 0.06f, -0.26f));
    b.cylinder(0.03f, 0.14f, 6, kInk, at(0, 0.32f, 0));
    return b.take();
}

// The blades cross at the origin, so a turn about y spins the rotor in place. It hangs at 0.4,
// just over the top of the toy's mast (0.32 + 0.07 = 0.39).
MeshData rotor_mesh() {
    MeshBuilder b;
    b.box({1.3f, 0.03f, 0.1f}, kOrange);
    b.box({0.1f, 0.03f, 1.3f}, kOrange);
    b.cylinder(0.06f, 0.06f, 8, kInk);
    return b.take();
}

MeshData settings_mesh() {
    MeshBuilder b;
    // A little table with a rug.
    b.cylinder(1.7f, 0.02f, 12, kLilac, at(0, 0.01f, 0));
    // The top is at 0.96, the height at which build_settings_corner sets the radio and the shadow
    // switch. The sign post below, at x 1.6 and z 0.6, is likewise the one its signs are placed
    // around.
    b.bevel_box({2.0f, 0.12f, 1.1f}, 0.04f, kWood, at(0, 0.9f, 0));
    for (int i = 0; i < 4; ++i)
        b.box({0.1f, 0.85f, 0.1f}, kWoodDark, at(i % 2 ? 0.85f : -0.85f, 0.43f, i < 2 ? 0.45f : -0.45f));
    // A sign post with four small signs.
    b.cylinder(0.07f, 2.6f, 6, kWoodDark, at(1.6f, 1.3f, 0.6f));
    return b.take();
}

// An arrow pointing down: the half turn puts the cone's tip below, and the shaft stands on top of
// it.
MeshData hint_mesh() {
    MeshBuilder b;
    b.cone(0.3f, 0.5f, 6, kOrange, at({0, 0, 0}, Quat::euler(180, 0, 0)));
    b.cylinder(0.12f, 0.45f, 6, kOrange, at(0, 0.45f, 0));
    return b.take();
}

// `fan` and `arm` stay empty for a car whose art has no such part; build_garage tests them before
// it makes the objects.
struct CarMeshes {
    MeshHandle body, wheel, fan, arm;
};

// The car art is kept beside the handles because build_garage still needs its wheel, fan and arm
// positions and half extents after the meshes are made.
struct MenuAssets {
    uint64_t serial = 0;
    MeshHandle island, turntable, trees[2], shop, mascot, board, notes[3], chest_base, chest_lid, arcade,
        toy_body, rotor, settings, hint, screen;
    MaterialHandle screen_mat;
    CarMeshes cars[kCarCount];
    CarArt art[kCarCount];
};

// The set is static, so a return to the menu on the same render system finds the serial equal and
// gets it back at once. Another serial means that the handles belong to a device no longer in use,
// and everything is made again. The reference stays valid between scenes, but its contents change
// with such a rebuild.
const MenuAssets& menu_assets(RenderSystem& rs) {
    static MenuAssets a;
    if (a.serial == rs.serial()) return a;
    RenderDevice& dev = rs.device();
    a.serial = rs.serial();
    a.island = dev.create_mesh(island_mesh());
    a.turntable = dev.create_mesh(turntable_mesh());
    for (int i = 0; i < 2; ++i) a.trees[i] = dev.create_mesh(tree_mesh(i));
    a.shop = dev.create_mesh(shop_mesh());
    a.mascot = dev.create_mesh(mascot_mesh());
    a.board = dev.create_mesh(board_mesh());
    const Color pins[] = {kRed, Color::hex(0x4CC9F0), kGold};
    for (int i = 0; i < 3; ++i) a.notes[i] = dev.create_mesh(note_mesh(pins[i]));
    a.chest_base = dev.create_mesh(chest_base_mesh());
    a.chest_lid = dev.create_mesh(chest_lid_mesh());
    a.arcade = dev.create_mesh(arcade_mesh());
    a.toy_body = dev.create_mesh(toy_body_mesh());
    a.rotor = dev.create_mesh(rotor_mesh());
    a.settings = dev.create_mesh(settings_mesh());
    a.hint = dev.create_mesh(hint_mesh());
    a.screen = dev.create_mesh(make_box({1.15f, 1.0f, 0.02f}, Color::hex(0x6EC6FF)));
    MaterialDesc screen;
    // Unlit, the screen keeps its own colours whatever the sun and the shadows do around the
    // cabinet.
    screen.unlit = true;
    a.screen_mat = dev.create_material(screen);
    for (int i = 0; i < kCarCount; ++i) {
        a.art[i] = build_car_art(i);
        a.cars[i].body = dev.create_mesh(a.art[i].body);
        a.cars[i].wheel = dev.create_mesh(a.art[i].wheel);
        // An empty position list means that the car lacks the part, so no mesh is made and the
        // handle stays empty.
        if (!a.art[i].fan.positions.empty()) a.cars[i].fan = dev.create_mesh(a.art[i].fan);
        if (!a.art[i].arm.positions.empty()) a.cars[i].arm = dev.create_mesh(a.art[i].arm);
    }
    return a;
}

// [SECTION] Scene pieces

GameObject& place(World& w, const char* name, Transform* parent, Vec3 pos, float yaw = 0) {
    GameObject& o = w.create(name, parent);
    o.transform().set_local_pose(pos, Quat::euler(0, yaw, 0));
    return o;
}

MeshRenderer& draw(GameObject& o, MeshHandle m, MaterialHandle mat, bool shadows = true) {
    auto& r = o.add_component<MeshRenderer>(m, mat);
    r.set_cast_shadows(shadows);
    return r;
}

GameObject& prop(World& w, const char* name, Transform* parent, Vec3 pos, MeshHandle m, MaterialHandle mat,
                 float yaw = 0) {
    GameObject& o = place(w, name, parent, pos, yaw);
    draw(o, m, mat);
    return o;
}

Light& build_light(World& w) {
    GameObject& sun = w.create("Sun");
    sun.transform().set_rotation(Quat::look_rotation({0.45f, -0.8f, 0.5f}));
    auto& light = sun.add_component<Light>();
    light.set_color(Color::hex(0xFFF4E0));
    light.set_intensity(1.05f);
    light.set_shadow_strength(0.55f);
    RenderSettings& rs = RenderSystem::current().settings();
    // Everything goes back to the defaults first, so that fog, sky or ambient settings left by the
    // scene before cannot show through where the menu sets nothing itself.
    rs = RenderSettings{};
    rs.fog.color = Color::hex(0xCDEBFF);
    rs.fog.density = 0.012f;
    rs.sky.top = Color::hex(0x6EC6FF);
    rs.sky.horizon = Color::hex(0xCDEBFF);
    rs.ambient.sky = Color::hex(0x9CC9EE);
    rs.ambient.ground = Color::hex(0x7FAF5F);
    rs.shadow_distance = 45;
    return light;
}

void build_scenery(World& w, const MenuAssets& a, MaterialHandle mat) {
    GameObject& island = prop(w, "Island", nullptr, {0, 0, 0}, a.island, mat);
    island.get_component<MeshRenderer>()->set_cast_shadows(false);
    // The fixed seed gives the same trees at every visit. Each tree draws its distance, yaw and
    // scale in that order, so one more draw in the loop would change the trees after it.
    Random art(31);
    for (int i = 0; i < 16; ++i) {
        float ang = (150.0f + 240.0f * float(i) / 15.0f) * kDeg2Rad;  // round the back and sides
        float r = art.range(11.5f, 14.0f);
        GameObject& t = prop(w, "Tree", nullptr, {std::sin(ang) * r, 0, -std::cos(ang) * r}, a.trees[i % 2], mat,
                             art.range(0.0f, 360.0f));
        float s = art.range(0.85f, 1.3f);
        t.transform().set_local_scale({s, s, s});
    }
}

// The ten garage models on the turntable, all hidden but the first (the garage shows the
// selected one at its first frame). Each carries its record and the tap collider.
void build_garage(World& w, const MenuAssets& a, MaterialHandle mat, CarsManager& garage) {
    GameObject& table = prop(w, "Turntable", nullptr, {0, 0, 0}, a.turntable, mat);
    (void)table;
    // The highest speed, turn speed, acceleration and deceleration met so far, in the order of `v`
    // below. They start at 0, so the tunings are expected to be positive.
    float best[4] = {};
    for (int id = 0; id < kCarCount; ++id) {
        const CarTuning& t = car_tuning(id);
        const CarArt& art = a.art[id];
        GameObject& car = place(w, ("Car" + std::to_string(id)).c_str(), &table.transform(), {0, 0.27f, 0}, 205);
        car.transform().set_local_scale({1.6f, 1.6f, 1.6f});
        draw(car, a.cars[id].body, mat);
        // Wheels, fan and arm are children of the car, so the art's positions are used unscaled
        // and the car's 1.6 enlarges them with it.
        for (Vec3 p : art.wheel_positions) prop(w, "Wheel", &car.transform(), p, a.cars[id].wheel, mat);
        if (a.cars[id].fan) prop(w, "Fan", &car.transform(), art.fan_position, a.cars[id].fan, mat);
        if (a.cars[id].arm) prop(w, "Arm", &car.transform(), art.arm_position, a.cars[id].arm, mat);
        // The tap box sits on a child with a tag of its own, apart from the object that holds the
        // record. As a child it is hidden along with its car, so only the car on show can be
        // tapped.
        GameObject& tap = place(w, "CarBody", &car.transform(), {0, 0, 0});
        tap.set_tag("CarBody");
        auto& box = tap.add_component<BoxCollider>();
        // The art gives half extents and the collider takes the full size. Raising the centre by
        // half the height puts the bottom of the box at the car's origin.
        box.set_size(art.half_extents * 2.0f);
        box.set_center({0, art.half_extents.y, 0});
        box.set_is_trigger(true);
        auto& rec = car.add_component<CarMenuId>();
        rec.carName = t.name;
        rec.speciality = t.speciality;
        rec.price = t.price;
        rec.id = id;
        // As built, car 0 alone is owned; no stored progress is read here.
        rec.bought = id == 0;
        const float v[4] = {t.speed, t.turnSpeed, t.acceleration, t.deceleration};
        for (int k = 0; k < 4; ++k) best[k] = std::max(best[k], v[k]);
        car.set_active(id == 0);
        // Cars are added in the order of their ids, so an index into allCars is also the id.
        garage.allCars.emplace_back(&car);
    }
    // The best car of the ten fills a bar to 90 %, so every car shows room at the top.
    garage.maxSpeed = best[0] / 0.9f;
    // Dividing by 0.9 makes room above the best value: if the best turn speed were 90, the full
    // bar would stand for 100 and that car would fill 0.9 of it.
    garage.maxSteer = best[1] / 0.9f;
    garage.maxAcc = best[2] / 0.9f;
    garage.maxBrake = best[3] / 0.9f;
}

// [SECTION] Animations of the props (MenuManager's ToDoAnim)

ControllerPtr props_controller() {
    // Paths in these clips start at "Props", to which build_props adds the Animator. The hint
    // rises by 0.4 and returns to 2.6 at 1.2 s, the height of the first key, so the loop has no
    // jump.
    ClipPtr tap_shown = AnimationClip("TapShown")
                            .active("TapHint", {{0, true}})
                            .position("TapHint", {{0, {0, 2.6f, 0}}, {0.6f, {0, 3.0f, 0}, Ease::kInOut},
                                                  {1.2f, {0, 2.6f, 0}, Ease::kInOut}})
                            .loop()
                            .build();
    ClipPtr tap_hidden = AnimationClip("TapHidden").active("TapHint", {{0, false}}).build();
    const char* panel = "TaskBoard/TaskCanvas/TaskPanel";
    ClipPtr board_rest = AnimationClip("BoardRest")
                             .active(panel, {{0, false}})
                             .scale("TaskBoard/Notes", {{0, {1, 1, 1}}})
                             .from_current()
                             .build();
    // The panel is switched on at time 0, before its scale grows from 0.6, so the whole pop can be
    // seen. The notes behind it swell as one, through their common parent.
    ClipPtr board_up = AnimationClip("BoardUp")
                           .active(panel, {{0, true}})
                           .scale(panel, {{0, {0.6f, 0.6f, 1}}, {0.3f, {1, 1, 1}, Ease::kOutBack}})
                           .scale("TaskBoard/Notes", {{0, {1, 1, 1}}, {0.35f, {1.12f, 1.12f, 1}, Ease::kOutBack}})
                           .from_current()
                           .build();
    // The panel goes at once and only the notes ease back, over 0.25 s.
    ClipPtr board_down = AnimationClip("BoardDown")
                             .active(panel, {{0, false}})
                             .scale("TaskBoard/Notes", {{0, {1.12f, 1.12f, 1}}, {0.25f, {1, 1, 1}, Ease::kIn}})
                             .from_current()
                             .build();
    ClipPtr chest_rest = AnimationClip("ChestRest").rotation("GiftChest/Lid", {{0, {0, 0, 0}}}).build();
    // The body gets wider as it gets lower and narrower as it gets taller, which reads as a soft
    // hop. The hop is over at 0.55 s; the last scale key, at 1.4 s, holds the rest pose for 0.85 s
    // before the loop starts again.
    ClipPtr chest_bounce = AnimationClip("ChestBounce")
                               .scale("GiftChest", {{0, {1, 1, 1}}, {0.15f, {1.12f, 0.88f, 1.12f}, Ease::kOut},
                                                    {0.35f, {0.94f, 1.1f, 0.94f}, Ease::kOut},
                                                    {0.55f, {1, 1, 1}, Ease::kInOut}, {1.4f, {1, 1, 1}}})
                               .rotation("GiftChest/Lid", {{0, {0, 0, 0}}, {0.3f, {-14, 0, 0}, Ease::kOut},
                                                           {0.55f, {0, 0, 0}, Ease::kIn}})
                               .loop()
                               .build();
    // "OpenGift" can come in the middle of a bounce, with the chest squashed. The single scale key
    // puts it back to full size, which the lid's track alone would not do.
    ClipPtr chest_open = AnimationClip("ChestOpen")
                             .scale("GiftChest", {{0, {1, 1, 1}}})
                             .rotation("GiftChest/Lid", {{0, {0, 0, 0}}, {0.5f, {-115, 0, 0}, Ease::kOutBack}})
                             .build();
    ClipPtr chest_close = AnimationClip("ChestClose")
                              .rotation("GiftChest/Lid", {{0, {-115, 0, 0}}, {0.4f, {0, 0, 0}, Ease::kIn}})
                              .from_current()
                              .build();
    AnimatorController c;
    // The `keep` lines here and in the other layers name triggers that ask for what already shows,
    // such as "TapIn" while the hint is up.
    c.state("TapShown", tap_shown)
        .state("TapHidden", tap_hidden)
        .on("TapShown", "TapOut", "TapHidden")
        .on("TapHidden", "TapIn", "TapShown")
        .keep("TapShown", "TapIn")
        .keep("TapHidden", "TapOut");
    // Hint, board and chest have a layer each, and the clips of one layer touch no object of
    // another, so the three can run at the same time without disturbing each other.
    c.layer("Board")
        .state("BoardRest", board_rest)
        .state("BoardUp", board_up)
        .state("BoardDown", board_down)
        .any("PopUp", "BoardUp", false)
        .any("Hide", "BoardDown", false)
        .keep("BoardUp", "PopUp")
        .keep("BoardDown", "Hide")
        .keep("BoardRest", "Hide");
    // There is no trigger for closing: "ChestOpen" passes on to "ChestClose" by itself, with 3.0
    // as its time.
    c.layer("Gift")
        .state("ChestRest", chest_rest)
        .state("ChestBounce", chest_bounce)
        .state("ChestOpen", chest_open)
        .state("ChestClose", chest_close)
        .any("GiftBounce", "ChestBounce", false)
        .any("OpenGift", "ChestOpen", false)
        .keep("ChestBounce", "GiftBounce")
        .keep("ChestOpen", "OpenGift")
        .after("ChestOpen", "ChestClose", 3.0f);
    return c.build();
}

// What the props hand to the interface: the task board's face and its tickets' burst;
// and the Floopy arcade, for the game's picture and coins.
struct PropParts {
    TaskPanel tasks;
    ParticleSystem* ticketPs = nullptr;
    GameObject* arcade = nullptr;
};

PropParts build_props(World& w, const MenuAssets& a, MaterialHandle mat, const SoundSet& snd, MenuManager& menu,
                      Light& light) {
    PropParts parts;
    GameObject& props = w.create("Props");

    GameObject& hint = prop(w, "TapHint", &props.transform(), {0, 2.6f, 0}, a.hint, mat);
    hint.get_component<MeshRenderer>()->set_cast_shadows(false);

    GameObject& shop = prop(w, "Shop", &props.transform(), kShop.pos, a.shop, mat, kShop.yaw);
    GameObject& mascot = prop(w, "ShopModel", &shop.transform(), {-2.3f, 0, -0.9f}, a.mascot, mat);
    auto& shop_anim = mascot.add_component<ShopAnimator>();
    shop_anim.menuMan = &menu;
    // The empty path stands for the object with the Animator, the mascot itself. Its last key
    // repeats the first, so the loop closes smoothly, and the event falls on the first swing's end
    // at 0.45 s, where the handler bound below calls ShopAnimator::Wobble.
    ClipPtr wobble = AnimationClip("Wobble")
                         .rotation("", {{0, {0, 0, -12}}, {0.45f, {6, 0, 14}, Ease::kInOut},
                                        {0.9f, {-4, 0, -10}, Ease::kInOut}, {1.4f, {0, 0, -12}, Ease::kInOut}})
                         .event(0.45f, "Wobble")
                         .loop()
                         .build();
    auto& mascot_anim = mascot.add_component<Animator>(AnimatorController().state("Wobble", wobble).build());
    mascot_anim.on_event("Wobble", Handler::bind<&ShopAnimator::Wobble>(shop_anim));

    GameObject& board = prop(w, "TaskBoard", &props.transform(), kBoard.pos, a.board, mat, kBoard.yaw);
    // One parent for the three notes lets a single scale track in the board's clips move them all.
    GameObject& notes = place(w, "Notes", &board.transform(), {0, 1.6f, -0.14f});
    for (int i = 0; i < 3; ++i)
        prop(w, ("Task" + std::to_string(i)).c_str(), &notes.transform(), {-1.0f + 1.0f * float(i), 0, 0},
             a.notes[i], mat);
    // The board's clips reach this panel as "TaskBoard/TaskCanvas/TaskPanel", so the names given
    // to its canvas and panel are tied to props_controller.
    parts.tasks = build_task_panel(w, board.transform());
    parts.ticketPs = &build_ticket_burst(w, board.transform());
    GameObject& tasker = w.create("TaskManager");
    auto& tm = tasker.add_component<TaskManager>();
    // Targets a run or two can reach: a minute of driving covers some 100 km.
    tm.coin = {30, 50, 80, 120};
    tm.distance = {100, 200, 300, 500};
    tm.crash = {2, 3, 5, 8};

    GameObject& chest = prop(w, "GiftChest", &props.transform(), kChest.pos, a.chest_base, mat, kChest.yaw);
    chest.set_tag("Gift");
    auto& chest_box = chest.add_component<BoxCollider>();
    // The box spans y -0.05 to 1.25, so a tap on the base (up to 0.75) or on the closed lid above
    // it counts as a tap on the chest.
    chest_box.set_size({1.6f, 1.3f, 1.2f});
    chest_box.set_center({0, 0.6f, 0});
    chest_box.set_is_trigger(true);
    prop(w, "Lid", &chest.transform(), {0, 0.75f, 0.485f}, a.chest_lid, mat);
    GameObject& coins = place(w, "GiftCoinPs", &chest.transform(), {0, 0.9f, 0});
    ParticleSettings s;
    // Neither looping nor started on waking, the coins stay away until they are played through
    // menu.giftCoinPs. Then all 40 leave at once, within the 64 passed below, and fade to alpha 0
    // over at most 1.4 s.
    s.looping = false;
    s.play_on_awake = false;
    s.duration = 0.6f;
    s.rate_over_time = 0;
    s.bursts[0] = ParticleBurst{0.0f, 40};
    s.burst_count = 1;
    s.lifetime_min = 0.8f;
    s.lifetime_max = 1.4f;
    s.speed_min = 3;
    s.speed_max = 6;
    s.size_min = 0.12f;
    s.size_max = 0.22f;
    s.start_color = kGold;
    s.start_color_alt = Color::hex(0xFFE58A);
    s.random_between_colors = true;
    s.end_color = Color{1, 0.8f, 0.2f, 0};
    s.gravity_modifier = 1;
    s.shape = EmitShape::cone;
    s.angle = 25;
    s.radius = 0.3f;
    s.sprite = ParticleShape::square;
    coins.transform().set_local_rotation(Quat::euler(-90, 0, 0));
    menu.giftCoinPs = &coins.add_component<ParticleSystem>(s, 64);
    // GiftGauge sits on the chest but works on the "Fill" object returned below. As the gauge is a
    // child of the chest, it is squashed along with it in the bounce.
    auto& gauge = chest.add_component<GiftGauge>();
    gauge.menu = &menu;
    gauge.fill = &build_gift_gauge(w, chest.transform());

    GameObject& arcade = prop(w, "FloopyArcade", &props.transform(), kArcade.pos, a.arcade, mat, kArcade.yaw);
    GameObject& screen = place(w, "FloopyScreen", &arcade.transform(), {0, 1.9f, -0.29f});
    draw(screen, a.screen, a.screen_mat, false);
    GameObject& toy = prop(w, "Toy", &arcade.transform(), {0, 3.35f, 0.1f}, a.toy_body, mat);
    GameObject& rotor = prop(w, "TappyWings", &toy.transform(), {0, 0.4f, 0}, a.rotor, mat);
    menu.TappyWings = &rotor;

    GameObject& corner = prop(w, "SettingsCorner", &props.transform(), kSettings.pos, a.settings, mat, kSettings.yaw);
    // Everything build_settings_corner places is measured in the corner's own space, so this
    // factor enlarges it too: the tabletop at 0.96 ends up 1.248 above the ground.
    corner.transform().set_local_scale({1.3f, 1.3f, 1.3f});
    SettingsCornerProps settings = build_settings_corner(w, corner, snd.find("menuMusic"), &light);
    menu.radio = settings.radioPlayer;

    menu.ToDoAnim = &props.add_component<Animator>(props_controller());
    parts.arcade = &arcade;
    return parts;
}

// [SECTION] The camera rig and its views (MenuManager's camAnim)

struct ViewPose {
    // Used as the camera's local position under the rig. The rig is created at the origin without
    // a turn, so the world coordinates of the spots can be used unchanged; once the rig turns, the
    // view turns with it.
    Vec3 pos;
    Vec3 euler;
};

// The camera `dist` in front of a prop (on the side it faces), `height` up, looking at
// `look` above its foot.
ViewPose view_of(const Spot& s, float dist, float height, float look) {
    // For the shop, with its front along (0.8, 0, -0.6), a distance of 8 and a height of 3 put the
    // camera at (-8 + 6.4, 3, 3 - 4.8) = (-1.6, 3, -1.8). From there it looks back at (-8, 1.6,
    // 3).
    Quat face = Quat::euler(0, s.yaw, 0);
    Vec3 front = face * Vec3{0, 0, -1};
    Vec3 pos = s.pos + front * dist + Vec3{0, height, 0};
    Vec3 target = s.pos + Vec3{0, look, 0};
    return {pos, Quat::look_rotation(target - pos).euler_angles()};
}

// The two points must differ, as their difference is the direction of the view.
ViewPose pose_at(Vec3 pos, Vec3 target) { return {pos, Quat::look_rotation(target - pos).euler_angles()}; }

constexpr float kMove = 0.9f;  // seconds from one view to the next

// Both keys hold the destination, and from_current puts the camera's present pose in place of the
// first. One clip for each view is therefore enough: it glides there from any other view, even
// from the middle of a move. Without it the camera would jump to the destination at once.
ClipPtr move_to(const char* name, const ViewPose& p) {
    return AnimationClip(name)
        .position("Main Camera", {{0, p.pos}, {kMove, p.pos, Ease::kInOut}})
        .from_current()
        .rotation("Main Camera", {{0, p.euler}, {kMove, p.euler, Ease::kInOut}})
        .from_current()
        .build();
}

// Shared by the camera's built pose, the "Idle" clip and "ToIdle", so that the first frame, the
// resting view and the way back agree.
const ViewPose kIdlePose = pose_at({0, 8.0f, -15.0f}, {0, 1.2f, 2.5f});

ControllerPtr camera_controller() {
    const ViewPose car = pose_at({0, 3.0f, -7.8f}, {0, 0.8f, 0});
    const ViewPose shop = view_of(kShop, 8.0f, 3.0f, 1.6f);
    const ViewPose tasks = view_of(kBoard, 4.2f, 2.0f, 1.7f);
    const ViewPose floopy = view_of(kArcade, 1.9f, 1.9f, 1.9f);  // the screen fills most of the view
    const ViewPose settings = view_of(kSettings, 5.4f, 2.9f, 1.6f);
    const ViewPose gift = view_of(kChest, 3.4f, 2.0f, 0.5f);
    AnimatorController c;
    // "Idle" has one key and holds the camera still, while "ToIdle" glides back to the same pose
    // from another view. Each `any` line lets its trigger start a move from whichever view is
    // current, so views need no links among themselves.
    c.state("Idle", AnimationClip("Idle")
                        .position("Main Camera", {{0, kIdlePose.pos}})
                        .rotation("Main Camera", {{0, kIdlePose.euler}})
                        .build())
        .state("ToIdle", move_to("ToIdle", kIdlePose))
        .state("Car", move_to("Car", car))
        .state("Settings", move_to("Settings", settings))
        .state("Tasks", move_to("Tasks", tasks))
        .state("Shop", move_to("Shop", shop))
        .state("Floopy", move_to("Floopy", floopy))
        .state("Gift", move_to("Gift", gift))
        .any("GoToIdle", "ToIdle")
        .any("GoToCar", "Car")
        .any("GoToSettings", "Settings")
        .any("GoToTasks", "Tasks")
        .any("GoToShop", "Shop")
        .any("GoToFloopy", "Floopy")
        .any("Gift", "Gift");
    return c.build();
}

// The rig turns and its child camera moves: physics acts on the parent, the view clips write only
// the child's local pose, and the two add up instead of overwriting each other. The Animator must
// sit on the rig, because its clips look for "Main Camera" directly below it.
MenuManager& build_rig(World& w) {
    GameObject& rig = w.create("CameraRig");
    rig.add_component<AudioListener>();
    auto& body = rig.add_component<Rigidbody>();
    // With gravity off, the position frozen and the x and z rotations frozen too, a turn about the
    // vertical axis is the one motion left to the body. The rig cannot drift off the turntable or
    // tilt.
    body.set_use_gravity(false);
    body.set_is_kinematic(true);
    // Heavy enough that a quick quarter-screen swipe turns the view about a third of a turn.
    body.set_mass(16);
    body.set_angular_drag(1.5f);
    body.set_max_angular_velocity(6);
    body.set_constraints(RigidbodyConstraints::kFreezePosition | RigidbodyConstraints::kFreezeRotationX |
                         RigidbodyConstraints::kFreezeRotationZ);
    // The force and the handler start disabled and the body starts kinematic, so the rig stands
    // still until other code switches them on.
    rig.add_component<ConstantForce>().set_enabled(false);
    rig.add_component<CameraHandler>().set_enabled(false);
    rig.add_component<Animator>(camera_controller());
    auto& menu = rig.add_component<MenuManager>();

    GameObject& cam_obj = w.create("Main Camera", &rig.transform());
    cam_obj.transform().set_local_pose(kIdlePose.pos, Quat::euler(kIdlePose.euler));
    cam_obj.set_tag("MainCamera");
    auto& cam = cam_obj.add_component<Camera>();
    cam.set_field_of_view(50);
    cam.set_near_plane(0.3f);
    cam.set_far_plane(120);
    cam.set_clear_mode(ClearMode::sky);
    return menu;
}

// Starts a run as soon as the loader is free, for the command line's --play and the bot.
class AutoPlay final : public Behaviour {
public:
    MenuAutoPlay mode = MenuAutoPlay::kNever;
    // The flag is shared with the options it came from and so outlives this scene. The menu is
    // built again after a run, and with kFirstVisit the new AutoPlay finds it set and stays idle.
    // It must not be null unless the mode is kNever.
    std::shared_ptr<bool> played;
    Ref<MenuManager> menu;
    void update() override {
        if (mode == MenuAutoPlay::kNever || (mode == MenuAutoPlay::kFirstVisit && *played)) {
            set_enabled(false);
            return;
        }
        // Returns without disabling itself, so the test is repeated in each update until the menu
        // and the loader exist and no load is running.
        if (!menu || !PlayerMaker::pMaker || PlayerMaker::pMaker->is_loading()) return;
        *played = true;
        // The flag is already set at this point, and the component switches itself off right after
        // the call, so one scene starts at most one run this way.
        menu->PlayGame();
        set_enabled(false);
    }
    void visit_refs(RefVisitor& v) override { v(menu); }
};

}  // namespace

// The order of the calls follows their needs: `menu` before garage and props, a filled garage
// before the interface, and the interface before the arcade. The returned pointers refer to
// components that the world holds, so they must not be used once the scene is gone.
MenuScene build_menu_scene(World& w, const SoundSet& sounds, const MenuSceneOptions& options) {
    RenderSystem& rs = RenderSystem::current();
    MaterialHandle mat = rs.default_material();
    const MenuAssets& assets = menu_assets(rs);
    Light& light = build_light(w);
    build_scenery(w, assets, mat);

    MenuManager& menu = build_rig(w);
    GameObject& garage_obj = w.create("CarsManager");
    auto& garage = garage_obj.add_component<CarsManager>();
    garage.forcedCar = options.forced_car;
    build_garage(w, assets, mat, garage);
    menu.carMan = &garage;
    PropParts parts = build_props(w, assets, mat, sounds, menu, light);

    MenuUIManager& ui = build_menu_ui(w, sounds, menu, garage);
    // Row i of the task panel becomes entry i of each list in the interface, and the same i is
    // bound into CollectTicket below. The lists must be filled in one order, or a button would
    // collect the ticket of another row.
    for (int i = 0; i < 3; ++i) {
        ui.tasks.emplace_back(parts.tasks.tasks[size_t(i)]);
        ui.taskProgs.emplace_back(parts.tasks.taskProgs[size_t(i)]);
        ui.ticks.emplace_back(parts.tasks.ticks[size_t(i)]);
        ui.ticketButtons.emplace_back(parts.tasks.ticketButtons[size_t(i)]);
        // Both handlers hang on one click; the sound is registered ahead of the collecting.
        parts.tasks.buttons[size_t(i)]->on_click(Handler::bind<&MenuUIManager::TicketCollectSound>(ui));
        parts.tasks.buttons[size_t(i)]->on_click(Handler::bind<&MenuUIManager::CollectTicket>(ui, i));
    }
    ui.ticketPs = parts.ticketPs;
    menu.uiAnim = ui.game_object().get_component<Animator>();

    FloopyLinks floopy;
    floopy.menuMan = &menu;
    floopy.menuUI = &ui;
    floopy.light = &light;
    floopy.backButton = ui.backbutton.get();
    floopy.canvas = &ui.game_object();
    floopy.cabinet = parts.arcade;
    // The result of find() is dereferenced at once, here and for the camera below, so
    // "FloopyScreen" and "Main Camera" must be direct matches for the names given in build_props
    // and build_rig.
    floopy.screen = &parts.arcade->transform().find("FloopyScreen")->game_object();
    floopy.menu_camera = menu.transform().find("Main Camera")->game_object().get_component<Camera>();
    floopy.open_view = options.open_floopy;
    build_floopy_arcade(w, floopy);

    // AutoPlay gets its own object and is set up last, when the menu it may start is fully wired.
    auto& play = w.create("AutoPlay").add_component<AutoPlay>();
    play.mode = options.auto_play;
    play.played = options.auto_played;
    play.menu = &menu;
    return {&menu, &ui};
}

}  // namespace qv
