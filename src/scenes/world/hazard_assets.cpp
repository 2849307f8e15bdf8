// The hazards' meshes and animations. Toy proportions, colour per part, +z forward,
// origins on the ground. Animations are shared by every copy of a kind.
#include "scenes/world/hazard_assets.h"

#include <cmath>

#include "platform/anim/animation_clip.h"
#include "platform/render/mesh_kit.h"
#include "platform/render/render_device.h"
#include "platform/render/render_system.h"

namespace qv {

namespace {

// Moves a part without turning or scaling it. The overload below takes the position as a Vec3, so
// a braced position as first argument picks that one and allows a turn and a stretch.
Mat4 at(float x, float y, float z) { return Mat4::trs({x, y, z}, Quat{}, Vec3::one()); }
Mat4 at(Vec3 p, Quat r = {}, Vec3 s = Vec3::one()) { return Mat4::trs(p, r, s); }

// Colours are passed in part by part and stored in the mesh data, so a model of many colours needs
// no material per colour.
constexpr Color kWhite = Color::hex(0xF7F7F2);
constexpr Color kBlack = Color::hex(0x26262B);
constexpr Color kPink = Color::hex(0xF4A7B9);
constexpr Color kBrown = Color::hex(0x8D5A3B);
constexpr Color kTan = Color::hex(0xD9A066);
constexpr Color kYellow = Color::hex(0xFFC53D);
constexpr Color kOrange = Color::hex(0xFF8A1F);
constexpr Color kRed = Color::hex(0xE53935);
constexpr Color kBlue = Color::hex(0x1E88E5);
constexpr Color kGreen = Color::hex(0x43A047);
constexpr Color kSkin = Color::hex(0xF2C6A0);
constexpr Color kSteel = Color::hex(0xB0B7BF);
constexpr Color kDark = Color::hex(0x3B3F4A);
constexpr Color kGlass = Color::hex(0x9ED8FF);
constexpr Color kLeaves = Color::hex(0x3E9B47);
constexpr Color kLeavesDark = Color::hex(0x2F7D3A);

// [SECTION] Critters

const CritterShape kShapes[kCritterKinds] = {
    // name, voice, trigger box, step, step time, swing, legs, hip, leg length, arms
    {"Cow", "cow", {0.9f, 1.3f, 1.7f}, 0.7f, 0.6f, 28, 4, {0.28f, 0.55f, 0.55f}, 0.55f, false},
    {"Sheep", "sheep", {0.8f, 1.0f, 1.1f}, 0.55f, 0.45f, 30, 4, {0.22f, 0.4f, 0.32f}, 0.4f, false},
    {"Pig", "pig", {0.7f, 0.8f, 1.1f}, 0.5f, 0.4f, 30, 4, {0.2f, 0.3f, 0.3f}, 0.3f, false},
    {"Dog", "dog", {0.5f, 0.8f, 0.9f}, 0.6f, 0.35f, 35, 4, {0.14f, 0.35f, 0.28f}, 0.35f, false},
    {"Chicken", "chicken", {0.45f, 0.7f, 0.5f}, 0.35f, 0.3f, 40, 2, {0.1f, 0.25f, 0}, 0.25f, false},
    {"Duck", "duck", {0.45f, 0.7f, 0.55f}, 0.35f, 0.35f, 35, 2, {0.1f, 0.22f, 0}, 0.22f, false},
    {"Walker", nullptr, {0.6f, 1.7f, 0.5f}, 0.6f, 0.5f, 30, 2, {0.13f, 0.75f, 0}, 0.75f, true},
    {"Lady", nullptr, {0.6f, 1.65f, 0.5f}, 0.55f, 0.5f, 28, 2, {0.12f, 0.72f, 0}, 0.72f, true},
    {"Worker", nullptr, {0.65f, 1.75f, 0.5f}, 0.6f, 0.55f, 26, 2, {0.14f, 0.75f, 0}, 0.75f, true},
};

// Torso and head of each kind, below "Body"; legs and arms are their own objects.
MeshData critter_body(CritterKind k) {
    MeshBuilder b;
    // The enum value is the row number, so the rows of kShapes must stand in the order of
    // CritterKind and k must be a real kind.
    const CritterShape& s = kShapes[int(k)];
    // Parts are placed from hip height up while the mesh origin stays on the ground. Changing
    // hip.y in the table therefore lifts torso and head together. For the cow, hip 0.55 puts the
    // torso's centre at 0.83 and its underside at 0.53, just below the hips, which hides the tops
    // of the legs.
    float top = s.hip.y;
    switch (k) {
        case CritterKind::kCow:
            b.bevel_box({0.8f, 0.6f, 1.4f}, 0.12f, kWhite, at(0, top + 0.28f, 0));
            // The patch is 0.82 wide against a torso of 0.8, so it stands 0.01 out of both flanks.
            // At equal widths the two faces would lie in one plane and flicker.
            b.box({0.82f, 0.35f, 0.4f}, kBlack, at(0, top + 0.35f, 0.15f));
            b.box({0.5f, 0.2f, 0.5f}, kBlack, at(0.16f, top + 0.5f, -0.4f));
            b.bevel_box({0.5f, 0.5f, 0.55f}, 0.1f, kWhite, at(0, top + 0.6f, 0.85f));
            b.box({0.42f, 0.22f, 0.2f}, kPink, at(0, top + 0.46f, 1.16f));
            for (float x : {-0.3f, 0.3f}) b.cone(0.06f, 0.22f, 5, kTan, at(x, top + 0.95f, 0.85f));
            b.box({0.18f, 0.12f, 0.2f}, kPink, at(0, top - 0.05f, -0.2f));
            break;
        case CritterKind::kSheep:
            // The scale makes an egg of the ball: 0.45 stays the half width, while the half length
            // becomes 0.45 * 1.25 = 0.56.
            b.sphere(0.45f, 1, kWhite, at({0, top + 0.28f, 0}, Quat{}, {1, 0.9f, 1.25f}));
            b.bevel_box({0.3f, 0.34f, 0.36f}, 0.08f, kBlack, at(0, top + 0.45f, 0.55f));
            for (float x : {-0.2f, 0.2f}) b.box({0.16f, 0.06f, 0.1f}, kBlack, at(x, top + 0.52f, 0.5f));
            break;
        case CritterKind::kPig:
            b.bevel_box({0.62f, 0.5f, 0.9f}, 0.15f, kPink, at(0, top + 0.25f, 0));
            b.bevel_box({0.45f, 0.42f, 0.36f}, 0.1f, kPink, at(0, top + 0.35f, 0.55f));
            // Cylinders and cones are built upright along y; a quarter turn about x lays them
            // along z, so the snout's flat end faces forward.
            b.cylinder(0.11f, 0.1f, 8, Color::hex(0xE88AA0), at({0, top + 0.3f, 0.77f}, Quat::euler(90, 0, 0)));
            for (float x : {-0.15f, 0.15f}) b.box({0.12f, 0.12f, 0.05f}, Color::hex(0xE88AA0), at(x, top + 0.6f, 0.5f));
            break;
        case CritterKind::kDog:
            b.bevel_box({0.36f, 0.34f, 0.75f}, 0.08f, kTan, at(0, top + 0.17f, 0));
            b.bevel_box({0.32f, 0.32f, 0.34f}, 0.08f, kTan, at(0, top + 0.42f, 0.42f));
            b.box({0.18f, 0.14f, 0.18f}, kBrown, at(0, top + 0.36f, 0.62f));
            for (float x : {-0.15f, 0.15f}) b.box({0.08f, 0.18f, 0.1f}, kBrown, at(x, top + 0.58f, 0.38f));
            b.box({0.08f, 0.08f, 0.3f}, kTan, at({0, top + 0.35f, -0.45f}, Quat::euler(-35, 0, 0)));
            break;
        case CritterKind::kChicken:
            b.bevel_box({0.32f, 0.32f, 0.4f}, 0.08f, kWhite, at(0, top + 0.16f, 0));
            b.box({0.2f, 0.24f, 0.2f}, kWhite, at(0, top + 0.4f, 0.14f));
            b.cone(0.06f, 0.12f, 4, kOrange, at({0, top + 0.42f, 0.3f}, Quat::euler(90, 0, 0)));
            b.box({0.05f, 0.1f, 0.14f}, kRed, at(0, top + 0.56f, 0.14f));
            break;
        case CritterKind::kDuck:
            b.bevel_box({0.32f, 0.28f, 0.46f}, 0.08f, kYellow, at(0, top + 0.14f, 0));
            b.bevel_box({0.22f, 0.22f, 0.22f}, 0.06f, kYellow, at(0, top + 0.38f, 0.16f));
            b.box({0.16f, 0.05f, 0.16f}, kOrange, at(0, top + 0.35f, 0.33f));
            break;
        case CritterKind::kWalker:
        case CritterKind::kLady:
        case CritterKind::kWorker: {
            // critter_arm picks its sleeve colour by the same rule. Change both together, or the
            // sleeves stop matching the shirt.
            Color shirt = k == CritterKind::kWalker ? kBlue : k == CritterKind::kLady ? Color::hex(0xFF5C8A) : kOrange;
            float w = 0.42f;
            if (k == CritterKind::kLady)
                b.cone(0.3f, 0.7f, 8, shirt, at(0, top + 0.35f, 0));
            else
                b.bevel_box({w, 0.62f, 0.26f}, 0.06f, shirt, at(0, top + 0.31f, 0));
            // The torso ends at top + 0.62 and the lady's cone at top + 0.7. The head spans top +
            // 0.65 to top + 0.95, so it covers the cone's tip.
            b.bevel_box({0.3f, 0.3f, 0.3f}, 0.07f, kSkin, at(0, top + 0.8f, 0));
            if (k == CritterKind::kWorker) {
                b.bevel_box({0.36f, 0.14f, 0.36f}, 0.05f, kYellow, at(0, top + 0.98f, 0));
                b.box({0.44f, 0.04f, 0.28f}, kWhite, at(0, top + 0.3f, 0.0f));  // reflective band
            } else {
                b.box({0.32f, 0.1f, 0.32f}, k == CritterKind::kLady ? kBrown : kBlack, at(0, top + 0.97f, -0.02f));
            }
            for (float x : {-0.07f, 0.07f}) b.box({0.04f, 0.05f, 0.02f}, kBlack, at(x, top + 0.82f, 0.15f));
            break;
        }
        // Not a kind to draw: it adds no parts and is listed so that the switch names the enum's
        // end marker too.
        case CritterKind::kCount: break;
    }
    return b.take();
}

// A leg hangs from its hip (the object's origin) down to the ground.
MeshData critter_leg(CritterKind k) {
    const CritterShape& s = kShapes[int(k)];
    MeshBuilder b;
    bool bird = k == CritterKind::kChicken || k == CritterKind::kDuck;
    // The arms flag doubles as the mark of a person: a new row with arms set also gets shoes and
    // trouser colours here.
    bool person = s.arms;
    Color c = bird ? kOrange
              : person ? (k == CritterKind::kWorker ? kBlue : kDark)
              : k == CritterKind::kPig ? kPink : k == CritterKind::kDog ? kTan : kWhite;
    float r = bird ? 0.03f : person ? 0.08f : 0.08f;
    // The box is centred half its length below the origin, so turning the leg object swings it
    // from the hip. The table keeps leg_len equal to hip.y in each row; if they differ, feet float
    // or sink.
    b.box({r * 2, s.leg_len, r * 2}, c, at(0, -s.leg_len * 0.5f, 0));
    // Half the foot's thickness is added back, so its sole ends exactly at -leg_len, level with
    // the bottom of the leg. The shoe and hoof below do the same with 0.04.
    if (bird) b.box({0.14f, 0.03f, 0.14f}, c, at(0, -s.leg_len + 0.015f, 0.04f));
    else if (person) b.box({r * 2.2f, 0.08f, 0.22f}, kBlack, at(0, -s.leg_len + 0.04f, 0.05f));
    else b.box({r * 2.1f, 0.08f, r * 2.1f}, k == CritterKind::kCow || k == CritterKind::kSheep ? kBlack : c,
               at(0, -s.leg_len + 0.04f, 0));
    return b.take();
}

// The origin is the shoulder: the sleeve hangs from 0 to -0.5 and the hand from there to -0.6, so
// a turn of the arm object swings both. Meant for kinds with arms; another kind would get the
// worker's orange.
MeshData critter_arm(CritterKind k) {
    MeshBuilder b;
    Color c = k == CritterKind::kWalker ? kBlue : k == CritterKind::kLady ? Color::hex(0xFF5C8A) : kOrange;
    b.box({0.1f, 0.5f, 0.1f}, c, at(0, -0.25f, 0));
    b.box({0.1f, 0.1f, 0.1f}, kSkin, at(0, -0.55f, 0));
    return b.take();
}

MeshData shadow_disc() {
    MeshBuilder b;
    // The disc is 1 across, so its scale is its width in world units. It floats between 0.007 and
    // 0.017 above the origin to keep clear of the ground's surface. The vertex colour is opaque;
    // the transparency comes from the shadow material.
    b.cylinder(0.5f, 0.01f, 10, Color{0, 0, 0, 1}, at(0, 0.012f, 0));
    return b.take();
}

// [SECTION] Train: the locomotive is wagon 0; +z forward, 2.2 wide, on the rails.

MeshData locomotive_mesh() {
    MeshBuilder b;
    b.box({2.0f, 0.35f, 4.6f}, kDark, at(0, 0.45f, 0));
    b.bevel_box({2.1f, 1.6f, 3.0f}, 0.15f, kRed, at(0, 1.45f, -0.7f));
    // The hood spans z 0.7 to 2.3 and the cab ends at 0.8, so they overlap by 0.1 and no gap shows
    // between their bevelled edges.
    b.bevel_box({2.1f, 1.1f, 1.6f}, 0.15f, kRed, at(0, 1.2f, 1.5f));
    b.box({2.12f, 0.2f, 4.62f}, kYellow, at(0, 0.75f, 0));
    for (float x : {-1.06f, 1.06f}) b.box({0.04f, 0.6f, 1.2f}, kGlass, at(x, 1.75f, -0.3f));
    // The pane sits just proud of the cab's front. Its lower part, below y = 1.75, is buried in
    // the hood, so only the upper 0.3 is seen.
    b.box({1.6f, 0.6f, 0.04f}, kGlass, at(0, 1.75f, 0.81f));
    b.cylinder(0.18f, 0.5f, 6, kDark, at(0, 1.9f, 1.6f));
    b.box({2.2f, 0.3f, 0.2f}, kDark, at(0, 0.35f, 2.35f));
    for (float x : {-0.7f, 0.7f}) b.box({0.3f, 0.2f, 0.05f}, Color::hex(0xFFF6C8), at(x, 1.0f, 2.31f));
    // The quarter turn about z lays the axles across the train. Centre height equals the radius,
    // 0.3, so the wheels touch y = 0; change the two together.
    for (float z : {-1.6f, -0.6f, 0.6f, 1.6f})
        for (float x : {-0.95f, 0.95f})
            b.cylinder(0.3f, 0.16f, 8, kBlack, at({x, 0.3f, z}, Quat::euler(0, 0, 90)));
    return b.take();
}

MeshData wagon_mesh() {
    MeshBuilder b;
    b.box({2.0f, 0.3f, 4.4f}, kDark, at(0, 0.45f, 0));
    b.bevel_box({2.1f, 1.7f, 4.3f}, 0.12f, kBlue, at(0, 1.45f, 0));
    b.box({2.14f, 0.18f, 4.32f}, kWhite, at(0, 1.95f, 0));
    for (float x : {-1.06f, 1.06f})
        for (float z : {-1.4f, 0.0f, 1.4f}) b.box({0.04f, 0.5f, 0.9f}, kGlass, at(x, 1.55f, z));
    // The coupling is at the front end only and reaches z = 2.45, past the body's 2.15. It bridges
    // the gap to whatever runs ahead, so the rear needs none.
    b.box({0.3f, 0.3f, 0.3f}, kDark, at(0, 0.5f, 2.3f));
    for (float z : {-1.5f, 1.5f})
        for (float x : {-0.95f, 0.95f})
            b.cylinder(0.28f, 0.16f, 8, kBlack, at({x, 0.28f, z}, Quat::euler(0, 0, 90)));
    return b.take();
}

MeshData lamp_mesh() {
    MeshBuilder b;
    b.sphere(0.18f, 1, Color::hex(0xFFE066));
    return b.take();
}

// [SECTION] Helicopter: nose +z; the body's renderer is the one that turns to glass.

MeshData heli_body() {
    MeshBuilder b;
    // The origin is the middle of the hull, not the ground. The skids' undersides are at y =
    // -1.09, so a landed helicopter must be placed 1.09 above the surface.
    b.bevel_box({1.5f, 1.4f, 2.6f}, 0.4f, kYellow, at(0, 0, 0));
    b.bevel_box({1.3f, 0.9f, 1.0f}, 0.3f, kGlass, at(0, 0.15f, 1.1f));
    b.box({0.3f, 0.3f, 2.6f}, kYellow, at(0, 0.2f, -2.4f));
    b.box({0.08f, 0.8f, 0.5f}, kRed, at(0, 0.6f, -3.6f));
    b.box({0.9f, 0.06f, 0.35f}, kRed, at(0, 0.25f, -3.5f));
    b.box({0.22f, 0.5f, 0.22f}, kDark, at(0, 0.9f, 0));
    b.box({1.5f, 0.12f, 0.3f}, kRed, at(0, -0.2f, 0));
    for (float x : {-0.75f, 0.75f}) {
        b.box({0.08f, 0.08f, 2.4f}, kDark, at(x, -1.05f, 0));
        // Struts stand at 0.8 of the skids' x, that is 0.6, to come up under the hull. They end at
        // y = -0.65, 0.05 inside its underside at -0.7.
        for (float z : {-0.6f, 0.6f}) b.box({0.06f, 0.4f, 0.06f}, kDark, at(x * 0.8f, -0.85f, z));
    }
    // Rocket pods either side.
    for (float x : {-0.95f, 0.95f}) b.cylinder(0.14f, 0.9f, 6, kDark, at({x, -0.35f, 0.4f}, Quat::euler(90, 0, 0)));
    return b.take();
}

MeshData heli_rotor() {
    MeshBuilder b;
    b.cylinder(0.16f, 0.12f, 8, kDark);
    // The blades lie 0.01 apart in height, so their top faces do not share a plane where they
    // cross. The rotor is centred on its hub and turns about y.
    b.box({0.26f, 0.04f, 4.2f}, kDark, at(0, 0.02f, 0));
    b.box({4.2f, 0.04f, 0.26f}, Color::hex(0x555A66), at(0, 0.03f, 0));
    return b.take();
}

MeshData heli_tail_rotor() {
    MeshBuilder b;
    // Thin along x, with the blades in the yz plane: this rotor must be spun about x, not about y
    // like the main one.
    b.box({0.04f, 0.9f, 0.14f}, kDark);
    b.box({0.04f, 0.14f, 0.9f}, kDark);
    return b.take();
}

MeshData rocket_mesh() {
    MeshBuilder b;
    Quat along = Quat::euler(90, 0, 0);
    b.cylinder(0.1f, 0.7f, 6, kWhite, at({0, 0, 0}, along));
    // The nose is centred on its own length, so it runs from z = 0.345 to 0.595 and meets the
    // body's end at 0.35.
    b.cone(0.1f, 0.25f, 6, kRed, at({0, 0, 0.47f}, along));
    // The same turn is applied to the fin's offset and to the fin itself, so it keeps its edge
    // outward: k = 0 sits above the body at y = 0.12 and k = 1 at x = -0.12.
    for (int k = 0; k < 4; ++k)
        b.box({0.02f, 0.18f, 0.18f}, kRed, at(Quat::euler(0, 0, 90.0f * float(k)) * Vec3{0, 0.12f, -0.28f},
                                             Quat::euler(0, 0, 90.0f * float(k))));
    b.cone(0.08f, 0.3f, 6, kOrange, at({0, 0, -0.5f}, Quat::euler(-90, 0, 0)));
    return b.take();
}

// [SECTION] Road works: saws in a slot, mortars and their bombs, fences, trees.

MeshData saw_mesh() {
    MeshBuilder b;
    // A disc in the xy plane: it spins about z, the road's axis.
    Quat face = Quat::euler(90, 0, 0);
    b.cylinder(0.7f, 0.06f, 12, kSteel, at({0, 0, 0}, face));
    b.cylinder(0.18f, 0.1f, 8, kRed, at({0, 0, 0}, face));
    for (int k = 0; k < 12; ++k) {
        Quat r = Quat::euler(0, 0, 30.0f * float(k));
        // The tooth is first turned 45 degrees about its own centre, so a corner points outward,
        // then carried round by r. It reaches about 0.75 + 0.106 = 0.86 from the centre, which is
        // the saw's true radius, not the disc's 0.7.
        b.box({0.14f, 0.16f, 0.05f}, Color::hex(0xDDE3EA), at(r * Vec3{0, 0.75f, 0}, r * Quat::euler(0, 0, 45)));
    }
    return b.take();
}

MeshData saw_slot_mesh() {
    MeshBuilder b;
    b.box({7.0f, 0.02f, 0.3f}, kBlack, at(0, 0.012f, 0));
    // The limit is 3.01 because repeated adding of 0.6 can land slightly above 3 and drop the last
    // mark. Rounding gives whole numbers from -5 to 5 despite that error; odd negatives leave -1,
    // which still counts as true, so the colours alternate across zero.
    for (float x = -3.0f; x <= 3.01f; x += 0.6f)
        b.box({0.28f, 0.015f, 0.5f}, int(std::round(x / 0.6f)) % 2 ? kYellow : kBlack, at(x, 0.014f, -0.45f));
    for (float s : {-1.0f, 1.0f}) b.bevel_box({0.5f, 0.5f, 0.7f}, 0.06f, kYellow, at(s * 3.3f, 0.25f, 0));
    return b.take();
}

MeshData bomb_mesh() {
    MeshBuilder b;
    // Centred on the ball rather than on the ground, so a bomb turned in flight rolls about its
    // middle.
    b.sphere(0.28f, 1, kBlack);
    b.cylinder(0.08f, 0.12f, 6, kDark, at(0, 0.3f, 0));
    b.box({0.03f, 0.14f, 0.03f}, kOrange, at(0, 0.42f, 0));
    return b.take();
}

MeshData mortar_mesh() {
    MeshBuilder b;
    b.bevel_box({0.9f, 0.3f, 0.9f}, 0.08f, kGreen, at(0, 0.15f, 0));
    // The tube leans 40 degrees towards +x. The centre of its mouth ends up near x = 0.32, y =
    // 0.98, which matters to anything that should appear to leave it.
    b.cylinder(0.26f, 1.0f, 8, Color::hex(0x2E7D32), at({0, 0.6f, 0}, Quat::euler(0, 0, -40)));
    b.box({0.9f, 0.06f, 0.2f}, kYellow, at(0, 0.31f, 0.4f));
    return b.take();
}

MeshData beacon_post_mesh() {
    MeshBuilder b;
    b.box({0.4f, 0.12f, 0.4f}, kDark, at(0, 0.06f, 0));
    // Segment centres are 0.25 apart, equal to the segment height, so they stack without gaps. The
    // lowest starts at 0.115, just inside the foot, and the post's top is at 1.115.
    for (int i = 0; i < 4; ++i) b.box({0.12f, 0.25f, 0.12f}, i % 2 ? kBlack : kYellow, at(0, 0.24f + 0.25f * float(i), 0));
    return b.take();
}

MeshData fence_mesh() {
    MeshBuilder b;
    // Two posts and rails, 2 long along z.
    for (float z : {-0.95f, 0.95f}) b.box({0.12f, 0.8f, 0.12f}, kWhite, at(0, 0.4f, z));
    // Rails run from z = -1 to 1, so copies set 2 apart join into one unbroken fence.
    for (float y : {0.35f, 0.65f}) b.box({0.06f, 0.1f, 2.0f}, kWhite, at(0, y, 0));
    return b.take();
}

MeshData road_tree_mesh() {
    MeshBuilder b;
    // Trunk on the sidewalk, a wide crown leaning over the road (+x is towards it).
    b.cylinder(0.16f, 2.4f, 6, kBrown, at(0, 1.2f, 0));
    b.box({1.0f, 0.14f, 0.14f}, kBrown, at({0.45f, 2.3f, 0}, Quat::euler(0, 0, 25)));
    // The crown reaches x = 0.5 + 1.1 * 1.3 = 1.93 and hangs down to y = 2.12. A tree on the
    // opposite side of the road has to be turned half round to lean the right way.
    b.sphere(1.1f, 1, kLeaves, at({0.5f, 3.0f, 0}, Quat{}, {1.3f, 0.8f, 1.1f}));
    b.sphere(0.7f, 0, kLeavesDark, at(1.3f, 2.8f, 0.3f));
    b.sphere(0.6f, 0, kLeavesDark, at(-0.4f, 3.3f, -0.3f));
    return b.take();
}

MeshData pad_plate_mesh() {
    MeshBuilder b;
    // The sprung plate on top of the ramp: yellow with black chevrons; origin at its hinge.
    b.box({1.8f, 0.08f, 1.0f}, kYellow, at(0, 0.04f, 0.5f));
    // Three rows of two bars, mirrored by s so that each pair forms an arrow. They lie from y =
    // 0.08 to 0.10, directly on the plate's top face.
    for (int i = 0; i < 3; ++i)
        for (float s : {-1.0f, 1.0f})
            b.box({0.5f, 0.02f, 0.12f}, kBlack,
                  at({s * 0.3f, 0.09f, 0.2f + 0.28f * float(i)}, Quat::euler(0, s * 35, 0)));
    return b.take();
}

// [SECTION] Animations

std::string leg_path(int i) { return "Body/Leg" + std::to_string(i); }

// The track names are a contract with whoever builds the critter: the animated object needs a
// child "Body" holding "Leg0", "Leg1" and so on, and "Arm0" and "Arm1" for people. Legs sit under
// Body, so they hop and topple with it.
ControllerPtr build_critter_controller(CritterKind k) {
    const CritterShape& s = kShapes[int(k)];
    float T = s.step_time, a = s.swing;
    AnimationClip idle("Idle");
    idle.loop().length(1.2f).position("Body", {{0, {0, 0, 0}}, {0.6f, {0, 0.02f, 0}, Ease::kInOut}, {1.2f, {0, 0, 0}, Ease::kInOut}});
    AnimationClip move("Move");
    // Root motion: the step carries the critter along its own forward.
    move.position("", {{0, {0, 0, 0}}, {T, {0, 0, s.step}, Ease::kInOut}});
    // The hop, like the limb swings below, starts and ends at zero, so Idle can take over after a
    // step without a visible jump.
    move.position("Body", {{0, {0, 0, 0}}, {T * 0.5f, {0, 0.06f, 0}, Ease::kOut}, {T, {0, 0, 0}, Ease::kIn}});
    for (int i = 0; i < s.legs; ++i) {
        // Diagonal pairs swing together, the others against them.
        float sign = ((i & 1) ^ ((i >> 1) & 1)) ? -1.0f : 1.0f;
        // Legs 0 and 3 get +1, legs 1 and 2 get -1; with two legs that is simply one against the
        // other. The swing peaks at a quarter of the step, reverses by three quarters and is back
        // at rest at the end.
        move.rotation(leg_path(i), {{0, {0, 0, 0}}, {T * 0.25f, {sign * a, 0, 0}}, {T * 0.75f, {-sign * a, 0, 0}}, {T, {0, 0, 0}}});
    }
    if (s.arms)
        for (int i = 0; i < 2; ++i) {
            // Opposite in sign to the leg of the same number, so an arm goes back as that leg goes
            // forward.
            float sign = i ? 1.0f : -1.0f;
            move.rotation("Body/Arm" + std::to_string(i),
                          {{0, {0, 0, 0}}, {T * 0.25f, {sign * a, 0, 0}}, {T * 0.75f, {-sign * a, 0, 0}}, {T, {0, 0, 0}}});
        }
    AnimationClip dead("Dead");
    // Knocked over onto its side, a small hop, then still; the legs stick out.
    float h = s.box.x * 0.5f;
    dead.rotation("Body", {{0, {0, 0, 0}}, {0.3f, {0, 0, 90}, Ease::kOutBack}});
    // Body turns about its origin at ground level, so once on its side half its width would be
    // below ground. The last key lifts it by half the box width less 0.3 of the hip height: 0.45 -
    // 0.165 = 0.285 for the cow.
    dead.position("Body", {{0, {0, 0, 0}}, {0.15f, {0, 0.4f, 0}, Ease::kOut}, {0.3f, {0, h - s.hip.y * 0.3f, 0}, Ease::kIn}});
    for (int i = 0; i < s.legs; ++i) dead.rotation(leg_path(i), {{0, {0, 0, 0}}, {0.3f, {i % 2 ? 40.0f : -40.0f, 0, 0}}});
    // Move starts only from Idle and does not loop: one request gives one step, and the next has
    // to wait for the return to Idle. Dead can cut in from any state, and no transition leads out
    // of it.
    return AnimatorController()
        .state("Idle", idle.build())
        .state("Move", move.build())
        .state("Dead", dead.build())
        .on("Idle", "Move", "Move")
        .after("Move", "Idle")
        .any("Dead", "Dead", false)
        .build();
}

MeshHandle up(RenderDevice& d, MeshData m) { return d.create_mesh(m); }

}  // namespace

const CritterShape& critter_shape(CritterKind k) { return kShapes[int(k)]; }

// Built on first request and then kept for the whole run, one per kind. Clips hold no device
// handles, so unlike the meshes they outlive a change of render device. The cache is filled
// without a lock: call from one thread.
ControllerPtr critter_controller(CritterKind k) {
    static std::array<ControllerPtr, kCritterKinds> made;
    ControllerPtr& c = made[size_t(k)];
    if (!c) c = build_critter_controller(k);
    return c;
}

ControllerPtr jump_pad_controller() {
    static ControllerPtr made;
    if (!made) {
        AnimationClip idle("Idle");
        // A single key pins the plate flat in Idle.
        idle.rotation("Plate", {{0, {0, 0, 0}}});
        AnimationClip spring("JumpPad");
        // A negative turn about x raises the plate's free end: at -35 degrees its edge, 1 unit
        // from the hinge, stands about 0.57 up. It snaps open in 0.08 s and takes the remaining
        // 0.42 s to fall back, swinging slightly past flat before it settles.
        spring.rotation("Plate", {{0, {0, 0, 0}}, {0.08f, {-35, 0, 0}, Ease::kOut}, {0.5f, {0, 0, 0}, Ease::kOutBack}});
        made = AnimatorController()
                   .state("Idle", idle.build())
                   .state("JumpPad", spring.build())
                   .any("JumpPad", "JumpPad")
                   .after("JumpPad", "Idle")
                   .build();
    }
    return made;
}

// Returns one shared object that is refilled in place when the render system changes. Call it
// again for handles instead of keeping copies: copies made before a change refer to the old
// device.
const HazardAssets& shared_hazard_assets() {
    static HazardAssets a;
    static bool loaded = false;
    static RenderDevice* device = nullptr;
    RenderSystem* rs = RenderSystem::find();
    uint64_t serial = rs ? rs->serial() : 0;
    RenderDevice* now = rs ? &rs->device() : nullptr;
    // Both serial and address are compared, since a new device may be given the address of a freed
    // one.
    if (loaded && a.serial == serial && device == now) return a;
    loaded = true;
    device = now;
    // A new device: the old handles went with the old one.
    a = HazardAssets{};
    // Must follow the reset above, which wipes the serial; otherwise the test at the top could
    // fail on later calls and upload everything again.
    a.serial = serial;
    // With no render system the result is a set of empty handles. That is remembered too, under a
    // null device, so the first call after a system appears fails the test and builds the real
    // set.
    if (!rs) return a;
    RenderDevice& d = rs->device();
    for (int i = 0; i < kCritterKinds; ++i) {
        a.critter_body[size_t(i)] = up(d, critter_body(CritterKind(i)));
        a.critter_leg[size_t(i)] = up(d, critter_leg(CritterKind(i)));
        // Kinds without arms keep an empty handle, so check the shape's arms flag before drawing
        // one.
        a.critter_arm[size_t(i)] = kShapes[i].arms ? up(d, critter_arm(CritterKind(i))) : MeshHandle{};
    }
    a.critter_shadow = up(d, shadow_disc());
    a.locomotive = up(d, locomotive_mesh());
    a.wagon = up(d, wagon_mesh());
    a.train_lamp = up(d, lamp_mesh());
    a.heli_body = up(d, heli_body());
    a.heli_rotor = up(d, heli_rotor());
    a.heli_tail_rotor = up(d, heli_tail_rotor());
    a.rocket = up(d, rocket_mesh());
    a.saw = up(d, saw_mesh());
    a.saw_slot = up(d, saw_slot_mesh());
    a.bomb = up(d, bomb_mesh());
    a.mortar = up(d, mortar_mesh());
    a.fence = up(d, fence_mesh());
    a.road_tree = up(d, road_tree_mesh());
    a.pad_plate = up(d, pad_plate_mesh());
    a.beacon_post = up(d, beacon_post_mesh());
    MaterialDesc glow;
    glow.emission = Color{0.9f, 0.75f, 0.3f, 1};
    a.glow = d.create_material(glow);
    a.heli_main = d.create_material(MaterialDesc{});
    MaterialDesc glass;
    glass.base_color = Color{1, 1, 1, 0.3f};
    glass.blend = BlendMode::transparent;
    a.heli_glass = d.create_material(glass);
    MaterialDesc shadow;
    shadow.base_color = Color{0, 0, 0, 0.3f};
    shadow.blend = BlendMode::transparent;
    // Unlit, so the blot under a critter stays equally dark whichever way the light falls.
    shadow.unlit = true;
    a.shadow = d.create_material(shadow);
    return a;
}

}  // namespace qv
