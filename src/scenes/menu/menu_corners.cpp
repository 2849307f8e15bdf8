// Menu corners: toy models in the art sheet's palette, each a few merged meshes made once
// per render device. Colliders carry the names and tags that the menu's tap handling reads.
#include "scenes/menu/menu_corners.h"

#include <cmath>

#include "platform/anim/animation_clip.h"
#include "platform/anim/animator.h"
#include "platform/anim/animator_controller.h"
#include "platform/audio/audio_source.h"
#include "platform/physics/collider.h"
#include "platform/render/light.h"
#include "platform/render/mesh_kit.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/particle_system.h"
#include "platform/render/render_device.h"
#include "platform/render/render_system.h"
#include "platform/storage/prefs.h"
#include "progress/settings.h"

namespace qv {

namespace {

// [SECTION] Palette

constexpr Color kWoodDark = Color::hex(0x8D5A3B);
constexpr Color kCream = Color::hex(0xF7EBD3);
constexpr Color kOrange = Color::hex(0xFFB300);
constexpr Color kPink = Color::hex(0xFF5C8A);
constexpr Color kGold = Color::hex(0xFFC53D);
constexpr Color kGoldRim = Color::hex(0xC98A12);
constexpr Color kInk = Color::hex(0x1B2230);
constexpr Color kGrey = Color::hex(0x9AA1A9);
constexpr Color kWhite = Color::hex(0xFFFFFF);
constexpr Color kGreen = Color::hex(0x6DBE45);
constexpr Color kRed = Color::hex(0xE53935);
constexpr Color kSunCore = Color::hex(0xFFD54A);
constexpr Color kSunRay = Color::hex(0xFF9F1C);
constexpr Color kScreen = Color::hex(0x2B3A55);
// pixels_mesh takes its index modulo 5, so the number of entries has to stay in step with that 5,
// and switch_base_mesh reads entry 3 directly.
constexpr Color kPastels[] = {Color::hex(0xF28B82), Color::hex(0xFBBC04), Color::hex(0xA7D1AB),
                              Color::hex(0xAECBFA), Color::hex(0xD7AEFB)};

Mat4 at(float x, float y, float z) { return Mat4::trs({x, y, z}, Quat{}, Vec3::one()); }
// The scale acts first, then the turn, then the move, so `s` stretches a part along its own axes:
// the bird's body uses {1.3, 1, 0.3} to press a sphere flat against its plate.
Mat4 at(Vec3 p, Quat r, Vec3 s = Vec3::one()) { return Mat4::trs(p, r, s); }

// [SECTION] Models

// A post with a tube; the fill rises inside it, and a coin waits at the top.
MeshData gauge_frame_mesh() {
    MeshBuilder b;
    b.cylinder(0.22f, 0.08f, 8, kInk, at(0, 0.04f, 0));
    b.bevel_box({0.3f, 1.3f, 0.16f}, 0.05f, kInk, at(0, 0.75f, 0));
    b.box({0.2f, 1.04f, 0.02f}, kCream, at(0, 0.68f, 0.075f));  // the empty tube
    b.cylinder(0.16f, 0.05f, 10, kGold, at({0, 1.56f, 0}, Quat::euler(90, 0, 0)));
    // The inner disc is 0.06 thick against the coin's 0.05, so it stands out by 0.005 on both
    // faces instead of sharing a plane with them.
    b.cylinder(0.12f, 0.06f, 10, kGoldRim, at({0, 1.56f, 0}, Quat::euler(90, 0, 0)));
    return b.take();
}

// A bar of height 1 from its origin up, scaled by the fill.
MeshData gauge_fill_mesh() {
    MeshBuilder b;
    // The box is as tall as the tube (1.04) and centred at 0.52, which puts its bottom on the
    // origin, so a y scale grows it upward only. build_gift_gauge hangs that origin at 0.16, the
    // tube's lower end (0.68 - 0.52). At a scale of 0.5 the top stands at 0.16 + 0.52 = 0.68, half
    // way up the tube.
    b.box({0.18f, 1.04f, 0.02f}, kGold, at(0, 0.52f, 0));
    return b.take();
}

MeshData radio_mesh() {
    MeshBuilder b;
    b.bevel_box({1.1f, 0.65f, 0.42f}, 0.1f, kPink, at(0, 0.33f, 0));
    Quat face = Quat::euler(90, 0, 0);
    // Each layer's face lies a little further out than the one behind it: the body at z 0.21, this
    // ring at 0.235, the grey disc at 0.25. Faces in one plane would flicker.
    b.cylinder(0.22f, 0.05f, 10, kInk, at({-0.24f, 0.34f, 0.21f}, face));
    b.cylinder(0.16f, 0.06f, 10, kGrey, at({-0.24f, 0.34f, 0.22f}, face));
    b.box({0.4f, 0.16f, 0.04f}, kCream, at(0.24f, 0.44f, 0.21f));  // dial
    b.box({0.03f, 0.14f, 0.05f}, kRed, at(0.2f, 0.44f, 0.22f));
    for (float x : {0.14f, 0.34f}) b.cylinder(0.06f, 0.06f, 8, kGold, at({x, 0.22f, 0.22f}, face));
    b.box({0.7f, 0.06f, 0.06f}, kInk, at(0, 0.7f, 0));  // handle
    return b.take();
}

// The rod's foot is at the origin, so turning the object about z swings it from the foot; the
// radio clips move it between 12 and -80 degrees.
MeshData antenna_mesh() {
    MeshBuilder b;
    b.cylinder(0.025f, 0.9f, 5, kGrey, at(0, 0.45f, 0));
    b.sphere(0.05f, 0, kRed, at(0, 0.92f, 0));
    return b.take();
}

MeshData switch_base_mesh() {
    MeshBuilder b;
    b.bevel_box({0.8f, 0.3f, 0.5f}, 0.06f, kInk, at(0, 0.15f, 0));
    // The slot's top is at 0.33, just over the base's 0.3. The lever object hangs at 0.3, so its
    // foot is sunk in the slot and stays hidden as it tilts.
    b.box({0.6f, 0.04f, 0.12f}, kGrey, at(0, 0.31f, 0));
    // A little house and tree beside it, to show what the switch does to shadows.
    b.box({0.3f, 0.3f, 0.3f}, kPastels[3], at(0.7f, 0.15f, 0));
    b.wedge({0.34f, 0.16f, 0.34f}, kRed, at({0.7f, 0.38f, 0}, Quat::euler(0, 90, 0)));
    b.cylinder(0.04f, 0.25f, 5, kWoodDark, at(-0.7f, 0.12f, 0));
    b.cone(0.16f, 0.4f, 6, kGreen, at(-0.7f, 0.42f, 0));
    return b.take();
}

// Like the antenna, the lever has its foot at the origin, which makes the object's rotation a tilt
// about the slot.
MeshData lever_mesh() {
    MeshBuilder b;
    b.cylinder(0.04f, 0.6f, 6, kGrey, at(0, 0.3f, 0));
    b.sphere(0.11f, 1, kOrange, at(0, 0.62f, 0));
    return b.take();
}

MeshData monitor_mesh() {
    MeshBuilder b;
    b.box({0.6f, 0.06f, 0.4f}, kInk, at(0, 0.03f, 0));
    b.cylinder(0.06f, 0.95f, 6, kGrey, at(0, 0.5f, 0));
    b.bevel_box({1.2f, 0.8f, 0.14f}, 0.05f, kInk, at(0, 1.3f, 0));
    // The screen's face is at z 0.08. The pixel panels hang at 0.09 and are 0.02 deep, so their
    // backs just meet it; a change of depth here has to be made there too.
    b.box({1.05f, 0.65f, 0.02f}, kScreen, at(0, 1.3f, 0.07f));
    return b.take();
}

// A screen's worth of n x n pixel blocks: fewer and bigger for the lower resolutions.
MeshData pixels_mesh(int n) {
    // The blocks fill 0.96 x 0.58, inside the monitor's 1.05 x 0.65 screen, whatever `n` is. For n
    // = 2 a cell is 0.48 x 0.29, a block 0.46 x 0.27, and the centres lie at x = ±0.24 and y =
    // ±0.145. The gap stays the same, so `n` must be small enough for a cell to be larger than
    // 0.02; n = 0 gives an empty mesh.
    MeshBuilder b;
    const float w = 0.96f, h = 0.58f, gap = 0.02f;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float cw = w / float(n), ch = h / float(n);
            // A step in x moves the index by 1 and a step in y by 2, so two blocks that share a
            // side never get the same colour: row 0 starts 0, 1, 2 and row 1 starts 2, 3, 4.
            Color c = kPastels[size_t((x + y * 2) % 5)];
            b.box({cw - gap, ch - gap, 0.02f}, c, at(-w / 2 + cw * (float(x) + 0.5f), -h / 2 + ch * (float(y) + 0.5f), 0));
        }
    return b.take();
}

// The four signs: a plate in the network's colour with a white emblem of our own drawing.
// Seen from its front a model's +x is on the left, so the emblems are drawn mirrored.
MeshData sign_mesh(int i) {
    MeshBuilder b;
    static constexpr Color kPlate[4] = {Color::hex(0x3B5998), Color::hex(0x1DA1F2), Color::hex(0xE62117),
                                        Color::hex(0xC13584)};
    // `i` must be 0 to 3. The plate's colour is read here before the switch, so the default case
    // below serves only 3 and is no fallback for other values.
    b.bevel_box({0.62f, 0.62f, 0.08f}, 0.1f, kPlate[i]);
    // The plate's face is at 0.04 and the flat emblem parts are 0.02 deep, so at 0.05 their backs
    // rest on the plate and their fronts stand clear of it.
    const float z = 0.05f;
    switch (i) {
        case 0:  // a lower-case f
            b.box({0.09f, 0.4f, 0.02f}, kWhite, at(-0.02f, -0.06f, z));
            b.box({0.24f, 0.08f, 0.02f}, kWhite, at(-0.03f, 0.02f, z));
            b.box({0.16f, 0.08f, 0.02f}, kWhite, at(-0.1f, 0.15f, z));
            break;
        case 1:  // a small bird
            b.sphere(0.12f, 1, kWhite, at({0, -0.02f, z}, Quat{}, {1.3f, 1, 0.3f}));
            b.sphere(0.07f, 0, kWhite, at({-0.13f, 0.07f, z}, Quat{}, {1, 1, 0.3f}));
            b.box({0.18f, 0.06f, 0.02f}, kWhite, at({0.12f, 0.05f, z}, Quat::euler(0, 0, -35)));
            break;
        case 2: {  // a play button
            // Seen from the front, where +x is on the left, the corners run top left, middle
            // right, bottom left: clockwise, with the tip to the right.
            Vec3 tri[3] = {{0.1f, 0.12f, z}, {-0.14f, 0.00f, z}, {0.1f, -0.12f, z}};
            b.polygon(tri, 3, kWhite);
            break;
        }
        default:  // a camera
            b.box({0.36f, 0.05f, 0.02f}, kWhite, at(0, 0.16f, z));
            b.box({0.36f, 0.05f, 0.02f}, kWhite, at(0, -0.16f, z));
            b.box({0.05f, 0.36f, 0.02f}, kWhite, at(-0.16f, 0.00f, z));
            b.box({0.05f, 0.36f, 0.02f}, kWhite, at(0.16f, 0.00f, z));
            b.cylinder(0.08f, 0.02f, 10, kWhite, at({0, 0.00f, z}, Quat::euler(90, 0, 0)));
            b.sphere(0.025f, 0, kWhite, at(-0.1f, 0.10f, z));
            break;
    }
    return b.take();
}

MeshData sun_mesh() {
    MeshBuilder b;
    b.sphere(0.28f, 1, kSunCore);
    for (int k = 0; k < 8; ++k) {
        float a = float(k) * 45.0f;
        // The cone points along +y, so a turn of a - 90 aims it away from the core. For k = 0 it
        // sits at x = 0.38 and turns by -90, from +y to +x; for k = 2 it sits at y = 0.38 and
        // needs no turn.
        Quat r = Quat::euler(0, 0, a - 90);
        float rad = a * kDeg2Rad;
        b.cone(0.08f, 0.2f, 4, kSunRay, at({std::cos(rad) * 0.38f, std::sin(rad) * 0.38f, 0}, r));
    }
    return b.take();
}

// The handles belong to the render system whose serial is stored with them. The serial starts at
// 0, which makes the first call of corner_assets build the set.
struct CornerAssets {
    uint64_t serial = 0;
    MeshHandle gauge_frame, gauge_fill, radio, antenna, switch_base, lever, monitor, sun;
    MeshHandle pixels[3], signs[4];
};

// Returns null when there is no render system. The builders below then still make the objects,
// colliders and components, with empty mesh handles, so the menu's logic can run without drawing.
// The static set outlives a scene, so a menu built again on the same device reuses its meshes; a
// new serial makes all of them anew.
const CornerAssets* corner_assets() {
    RenderSystem* rs = RenderSystem::find();
    if (!rs) return nullptr;
    static CornerAssets a;
    if (a.serial != rs->serial()) {
        RenderDevice& d = rs->device();
        a.serial = rs->serial();
        a.gauge_frame = d.create_mesh(gauge_frame_mesh());
        a.gauge_fill = d.create_mesh(gauge_fill_mesh());
        a.radio = d.create_mesh(radio_mesh());
        a.antenna = d.create_mesh(antenna_mesh());
        a.switch_base = d.create_mesh(switch_base_mesh());
        a.lever = d.create_mesh(lever_mesh());
        a.monitor = d.create_mesh(monitor_mesh());
        a.sun = d.create_mesh(sun_mesh());
        // From coarse to fine. Settings gets the three panels in this same order through resTexts.
        const int blocks[3] = {2, 3, 6};
        for (int i = 0; i < 3; ++i) a.pixels[i] = d.create_mesh(pixels_mesh(blocks[i]));
        for (int i = 0; i < 4; ++i) a.signs[i] = d.create_mesh(sign_mesh(i));
    }
    return &a;
}

// [SECTION] Scene pieces

// The models are made facing +z; the diorama's props face -z.
const Quat kFront = Quat::euler(0, 180, 0);

// The name is more than a label: the animation clips find "Radio/Antenna" and "ShadowSwitch/Lever"
// by it. It need not be unique, as the three "Res" panels show.
GameObject& place(World& w, const char* name, Transform& parent, Vec3 pos, Quat rot = {}) {
    GameObject& o = w.create(name, &parent);
    o.transform().set_local_pose(pos, rot);
    return o;
}

MeshRenderer& draw(GameObject& o, MeshHandle mesh, bool shadows = true) {
    auto& r = o.add_component<MeshRenderer>(mesh, MaterialHandle{});
    r.set_cast_shadows(shadows);
    return r;
}

// Taking a pointer to the member lets a caller name the mesh without first checking that the
// assets exist; without them it gets an empty handle.
MeshHandle mesh_of(MeshHandle CornerAssets::*m) {
    const CornerAssets* a = corner_assets();
    return a ? a->*m : MeshHandle{};
}

BoxCollider& box_collider(GameObject& o, Vec3 size, Vec3 center) {
    auto& c = o.add_component<BoxCollider>();
    c.set_size(size);
    c.set_center(center);
    c.set_is_trigger(true);  // tapped, never bumped into
    return c;
}

// The paths start at the corner, which carries the Animator, so its children cannot be renamed
// without changing the clips. Radio and shadow switch have a layer each, so that one can move
// while the other is still on its way. The two rest states use empty clips, which leave the props
// in the pose they were built in.
ControllerPtr settings_controller() {
    // The scale keys begin and end at 0.8, the scale build_settings_corner gives the radio, and
    // the antenna ends at 12 degrees, its built pose. Changing one side alone would leave the
    // radio in another pose after its first switch-on.
    ClipPtr radio_on = AnimationClip("RadioOn")
                           .rotation("Radio/Antenna", {{0, {0, 0, -80}}, {0.35f, {0, 0, 12}, Ease::kOutBack}})
                           .from_current()
                           .scale("Radio", {{0, {0.8f, 0.8f, 0.8f}},
                                            {0.12f, {0.9f, 0.72f, 0.9f}},
                                            {0.3f, {0.8f, 0.8f, 0.8f}, Ease::kOutBack}})
                           .build();
    ClipPtr radio_off = AnimationClip("RadioOff")
                            .rotation("Radio/Antenna", {{0, {0, 0, 12}}, {0.3f, {0, 0, -80}, Ease::kInOut}})
                            .from_current()
                            .build();
    ClipPtr shadow_on = AnimationClip("ShadowOn")
                            .rotation("ShadowSwitch/Lever", {{0, {0, 0, 35}}, {0.25f, {0, 0, -35}, Ease::kOutBack}})
                            .from_current()
                            .build();
    ClipPtr shadow_off = AnimationClip("ShadowOff")
                             .rotation("ShadowSwitch/Lever", {{0, {0, 0, -35}}, {0.25f, {0, 0, 35}, Ease::kOutBack}})
                             .from_current()
                             .build();
    AnimatorController c;
    c.state("RadioRest", AnimationClip("RadioRest").build())
        .state("RadioOn", radio_on)
        .state("RadioOff", radio_off)
        .any("RadioOn", "RadioOn", false)
        .any("RadioOff", "RadioOff", false);
    c.layer("Shadow")
        .state("ShadowRest", AnimationClip("ShadowRest").build())
        .state("ShadowOn", shadow_on)
        .state("ShadowOff", shadow_off)
        .any("ShadowOn", "ShadowOn", false)
        .any("ShadowOff", "ShadowOff", false);
    return c.build();
}

}  // namespace

ParticleSystem& build_ticket_burst(World& w, Transform& board) {
    GameObject& o = place(w, "TicketPs", board, {0, 1.7f, -0.5f}, Quat::euler(-90, 0, 0));
    ParticleSettings s;
    s.looping = false;
    s.play_on_awake = false;
    s.duration = 0.6f;
    s.rate_over_time = 0;
    // With the second burst this makes 36 tickets. The first 24 live at least 0.9 s and are all
    // still flying when the 12 join them at 0.2 s, so the 64 passed below must cover both.
    s.bursts[0] = ParticleBurst{0.0f, 24};
    s.bursts[1] = ParticleBurst{0.2f, 12};
    s.burst_count = 2;
    s.lifetime_min = 0.9f;
    s.lifetime_max = 1.5f;
    s.speed_min = 3.0f;
    s.speed_max = 5.5f;
    s.size_min = 0.14f;
    s.size_max = 0.26f;
    s.start_color = kPink;
    s.start_color_alt = kOrange;
    s.random_between_colors = true;
    s.end_color = Color{1, 1, 1, 0.4f};
    s.gravity_modifier = 0.8f;
    s.shape = EmitShape::cone;
    s.angle = 35;
    s.radius = 0.4f;
    s.sprite = ParticleShape::square;
    return o.add_component<ParticleSystem>(s, 64);
}

GameObject& build_gift_gauge(World& w, Transform& chest) {
    GameObject& gauge = place(w, "Gauge", chest, {1.05f, 0, -0.1f}, kFront);
    draw(gauge, mesh_of(&CornerAssets::gauge_frame));
    GameObject& fill = place(w, "Fill", gauge.transform(), {0, 0.16f, 0.09f});
    draw(fill, mesh_of(&CornerAssets::gauge_fill), false);
    // Empty at the start. The y scale is the fill, from 0 to 1; x and z have to stay 1 for the bar
    // to fit the tube.
    fill.transform().set_local_scale({1, 0, 1});
    return fill;
}

// Settings is added first, and its light, player, panels and suns are filled in as the props are
// made; the returned struct carries what the caller wires up itself. The corner's own mesh must
// match: the radio and the shadow switch stand at y 0.96, the top of its table (0.9 + 0.06).
SettingsCornerProps build_settings_corner(World& w, GameObject& corner, const AudioClip* music, Light* light) {
    SettingsCornerProps p;
    corner.add_component<Animator>(settings_controller());
    auto& s = corner.add_component<Settings>();
    s.light = light;
    p.settings = &s;
    Transform& t = corner.transform();
    const CornerAssets* a = corner_assets();

    GameObject& radio = place(w, "Radio", t, {-0.45f, 0.96f, 0.05f}, Quat::euler(0, 190, 0));
    radio.transform().set_local_scale({0.8f, 0.8f, 0.8f});
    draw(radio, mesh_of(&CornerAssets::radio));
    box_collider(radio, {1.2f, 1.1f, 0.6f}, {0, 0.45f, 0});
    GameObject& antenna = place(w, "Antenna", radio.transform(), {0.4f, 0.62f, -0.1f}, Quat::euler(0, 0, 12));
    draw(antenna, mesh_of(&CornerAssets::antenna));
    auto& src = radio.add_component<AudioSource>();
    src.set_clip(music);
    src.set_loop(true);
    src.set_volume(1.0f);
    // Switched off, the radio must not make a sound even for the frame before Settings starts.
    const Prefs* prefs = Prefs::current();
    // Without preferences, or without a stored "Music", the radio plays. A stored value other than
    // 1 keeps it silent.
    src.set_play_on_awake(!prefs || prefs->get_int("Music", 1) == 1);
    s.radioPlayer = &src;
    p.radio = &radio;
    p.radioPlayer = &src;

    GameObject& sw = place(w, "ShadowSwitch", t, {0.55f, 0.96f, -0.1f}, kFront);
    sw.transform().set_local_scale({0.55f, 0.55f, 0.55f});
    sw.set_tag("Shadow");
    draw(sw, mesh_of(&CornerAssets::switch_base));
    box_collider(sw, {1.8f, 1.1f, 0.8f}, {0, 0.45f, 0});
    // -35 degrees is where "ShadowOn" ends, so the switch starts out in its on pose.
    GameObject& lever = place(w, "Lever", sw.transform(), {0, 0.3f, 0}, Quat::euler(0, 0, -35));
    draw(lever, mesh_of(&CornerAssets::lever));
    p.shadow = &sw;

    GameObject& mon = place(w, "ResSwitch", t, {-1.5f, 0, -0.2f}, Quat::euler(0, 200, 0));
    mon.set_tag("Pixels");
    draw(mon, mesh_of(&CornerAssets::monitor));
    box_collider(mon, {1.3f, 1.8f, 0.6f}, {0, 0.9f, 0});
    p.pixels = &mon;
    // All three panels hang in the same place at scale 0, so none shows until one is scaled up.
    // They share a name, so their order in resTexts is what tells them apart.
    for (int i = 0; i < 3; ++i) {
        GameObject& label = place(w, "Res", mon.transform(), {0, 1.3f, 0.09f});
        draw(label, a ? a->pixels[i] : MeshHandle{}, false);
        label.transform().set_local_scale({0, 0, 0});
        s.resTexts.emplace_back(&label);
    }

    // On the corner's sign post, two by two.
    static const char* const kSigns[4] = {"Facebook", "Twitter", "Youtube", "Instagram"};
    for (int i = 0; i < 4; ++i) {
        // i % 2 picks the column and i / 2 the row, about the post at x = 1.6: signs 0 and 1 are
        // at x 1.3 and 1.9, y 2.2, signs 2 and 3 below them at 1.62. A plate is 0.62 * 0.85 =
        // 0.527 wide, so the steps of 0.6 and 0.58 leave a gap.
        Vec3 pos{1.6f + (i % 2 ? 0.3f : -0.3f), 2.2f - 0.58f * float(i / 2), 0.5f};
        GameObject& sign = place(w, kSigns[i], t, pos, kFront);
        sign.transform().set_local_scale({0.85f, 0.85f, 0.85f});
        draw(sign, a ? a->signs[i] : MeshHandle{});
        box_collider(sign, {0.65f, 0.65f, 0.2f}, {});
        p.signs.push_back(&sign);
    }

    // The suns bob about their pivots: Settings sets each sun's local position.
    const Vec3 pivots[3] = {{-1.1f, 2.45f, 0.5f}, {0.1f, 2.75f, 0.8f}, {0.85f, 2.35f, 0.3f}};
    for (Vec3 pv : pivots) {
        // The pivot holds the place and the size, so the sun's local position can be overwritten
        // freely. An offset of 1 moves the sun by 0.6 in the corner's space.
        GameObject& pivot = place(w, "SunPivot", t, pv);
        pivot.transform().set_local_scale({0.6f, 0.6f, 0.6f});
        GameObject& sun = place(w, "Sun", pivot.transform(), {}, kFront);
        draw(sun, mesh_of(&CornerAssets::sun), false);
        s.suns.emplace_back(&sun);
    }
    return p;
}

}  // namespace qv
