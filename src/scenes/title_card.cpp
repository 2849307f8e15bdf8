// The title card: a toy diorama (a round stage on a lawn, trees, clouds) seen by one
// perspective camera that clears to the sky gradient; the car turns on the stage and
// idles; the canvas holds the name, a tagline and the start-up bar. Everything moves by
// animation clips, so nothing here runs code per frame.
#include "scenes/title_card.h"

#include <cmath>

#include "platform/anim/animator.h"
#include "platform/anim/animator_controller.h"
#include "platform/core/random.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/mesh_kit.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/render_device.h"
#include "platform/render/render_system.h"
#include "platform/ui/ui_builder.h"
#include "scenes/art/car_art.h"

namespace qv {

namespace {

Mat4 at(float x, float y, float z) { return Mat4::trs({x, y, z}, Quat{}, Vec3::one()); }

GameObject& place(World& w, const char* name, Transform* parent, Vec3 pos, Quat rot = {}) {
    GameObject& o = w.create(name, parent);
    o.transform().set_local_pose(pos, rot);
    return o;
}

// [SECTION] Art

// A round stage of asphalt with a dashed lane ring and an orange rim, its top at y = 0.
MeshData stage_mesh() {
    MeshBuilder b;
    b.cylinder(2.55f, 0.32f, 24, Color::hex(0xFFB300), at(0, -0.26f, 0));
    b.cylinder(2.35f, 0.3f, 24, Color::hex(0x3B3F4A), at(0, -0.15f, 0));
    constexpr int kDashes = 14;
    for (int i = 0; i < kDashes; ++i) {
        const float a = float(i) * 360.0f / kDashes;
        const float r = a * kDeg2Rad;
        b.box({0.1f, 0.02f, 0.42f}, Color::hex(0xF2F2F2),
              Mat4::trs({std::sin(r) * 1.95f, 0.005f, std::cos(r) * 1.95f}, Quat::euler(0, a, 0), Vec3::one()));
    }
    return b.take();
}

MeshData lawn_mesh() {
    MeshBuilder b;
    b.plane({90, 90}, Color::hex(0x6DBE45), at(0, -0.42f, 0));
    // A paler ring of sand around the stage, as if it stood in a little square.
    b.cylinder(3.5f, 0.04f, 24, Color::hex(0xE8D29A), at(0, -0.42f, 0));
    return b.take();
}

MeshData tree_mesh(bool round) {
    MeshBuilder b;
    b.cylinder(0.16f, 1.0f, 6, Color::hex(0x8D5A3B), at(0, 0.5f, 0));
    if (round) {
        b.sphere(0.85f, 1, Color::hex(0x3E9B47), at(0, 1.55f, 0));
    } else {
        b.cone(0.9f, 1.5f, 7, Color::hex(0x2F7D3A), at(0, 1.0f, 0));
        b.cone(0.7f, 1.2f, 7, Color::hex(0x3E9B47), at(0, 1.8f, 0));
    }
    return b.take();
}

MeshData cloud_mesh() {
    MeshBuilder b;
    const Color c = Color::hex(0xFFFFFF);
    b.sphere(1.6f, 1, c);
    b.sphere(1.2f, 1, c, at(1.6f, -0.3f, 0.2f));
    b.sphere(1.1f, 1, c, at(-1.5f, -0.35f, -0.2f));
    return b.take();
}

// [SECTION] The diorama

void build_diorama(World& w, int car_id) {
    RenderSystem& rs = RenderSystem::current();
    RenderDevice& dev = rs.device();
    MaterialHandle mat = rs.default_material();

    RenderSettings& look = rs.settings();
    look = RenderSettings{};
    look.sky.top = Color::hex(0x6EC6FF);
    look.sky.horizon = Color::hex(0xCDEBFF);
    look.fog.color = Color::hex(0xCDEBFF);
    look.fog.mode = FogMode::exponential;
    look.fog.density = 0.028f;
    look.ambient.sky = Color::hex(0x9CC9EE);
    look.ambient.ground = Color::hex(0x7FAF5F);
    look.shadow_distance = 30;

    GameObject& sun = w.create("Sun");
    sun.transform().set_rotation(Quat::look_rotation({0.5f, -0.75f, 0.45f}));
    auto& light = sun.add_component<Light>();
    light.set_color(Color::hex(0xFFF4E0));
    light.set_intensity(1.05f);
    light.set_shadow_strength(0.55f);

    // Low and in front, looking a little down: the stage sits in the lower half, under the name.
    GameObject& cam_obj = place(w, "Main Camera", nullptr, {0, 1.8f, -7.6f}, Quat::euler(5, 0, 0));
    cam_obj.set_tag("MainCamera");
    auto& cam = cam_obj.add_component<Camera>();
    cam.set_field_of_view(40);
    cam.set_near_plane(0.3f);
    cam.set_far_plane(160);
    cam.set_clear_mode(ClearMode::sky);

    place(w, "Lawn", nullptr, {}).add_component<MeshRenderer>(dev.create_mesh(lawn_mesh()), mat);

    GameObject& stage = place(w, "Stage", nullptr, {0, 0, 0});
    stage.add_component<MeshRenderer>(dev.create_mesh(stage_mesh()), mat);

    // The car stands on the turning stage; its body bobs on its own, as an idling engine does.
    const CarArt art = build_car_art(car_id);
    GameObject& car = place(w, "Car", &stage.transform(), {});
    car.transform().set_local_scale({1.3f, 1.3f, 1.3f});
    GameObject& body = place(w, "Body", &car.transform(), {});
    body.add_component<MeshRenderer>(dev.create_mesh(art.body), mat);
    if (!art.fan.positions.empty())
        place(w, "Fan", &body.transform(), art.fan_position).add_component<MeshRenderer>(dev.create_mesh(art.fan), mat);
    if (!art.arm.positions.empty())
        place(w, "VlogArm", &body.transform(), art.arm_position)
            .add_component<MeshRenderer>(dev.create_mesh(art.arm), mat);
    if (!art.wheel_positions.empty()) {
        MeshHandle wheel = dev.create_mesh(art.wheel);
        for (Vec3 p : art.wheel_positions) place(w, "Wheel", &car.transform(), p).add_component<MeshRenderer>(wheel, mat);
    }

    ClipPtr turn = AnimationClip("Turn")
                       .loop()
                       .rotation("", {{0, {0, 200, 0}}, {4, {0, 320, 0}}, {8, {0, 440, 0}}, {12, {0, 560, 0}}})
                       .build();
    stage.add_component<Animator>(AnimatorController().state("Turn", turn).build());
    ClipPtr idle = AnimationClip("Idle")
                       .loop()
                       .position("Body", {{0, {0, 0, 0}}, {0.09f, {0, 0.025f, 0}}, {0.18f, {0, 0, 0}}})
                       .rotation("Body", {{0, {0, 0, 0}}, {0.09f, {0.6f, 0, 0.4f}}, {0.18f, {0, 0, 0}}})
                       .build();
    car.add_component<Animator>(AnimatorController().state("Idle", idle).build());

    // Trees in two loose rows behind the stage and at its sides; clouds drifting high.
    MeshHandle trees[2] = {dev.create_mesh(tree_mesh(true)), dev.create_mesh(tree_mesh(false))};
    Random art_rng(12);
    for (int i = 0; i < 16; ++i) {
        const float side = i % 2 ? 1.0f : -1.0f;
        const float x = side * art_rng.range(5.5f, 14.0f);
        const float z = art_rng.range(-1.0f, 16.0f);
        GameObject& t = place(w, "Tree", nullptr, {x, -0.42f, z}, Quat::euler(0, art_rng.range(0.0f, 360.0f), 0));
        const float s = art_rng.range(0.8f, 1.35f);
        t.transform().set_local_scale({s, s, s});
        t.add_component<MeshRenderer>(trees[i % 3 == 0 ? 1 : 0], mat);
    }
    MeshHandle cloud = dev.create_mesh(cloud_mesh());
    const Vec3 clouds[] = {{-11, 9.5f, 30}, {4, 11.5f, 38}, {15, 8.5f, 26}, {-3, 13, 48}};
    for (size_t i = 0; i < std::size(clouds); ++i) {
        GameObject& c = place(w, "Cloud", nullptr, clouds[i]);
        const float s = 1.0f + 0.25f * float(i % 3);
        c.transform().set_local_scale({s, s * 0.6f, s});
        c.add_component<MeshRenderer>(cloud, mat).set_cast_shadows(false);
        const float drift = i % 2 ? 1.6f : -1.6f;
        ClipPtr clip = AnimationClip("Drift")
                           .loop()
                           .position("", {{0, clouds[i]},
                                          {6, clouds[i] + Vec3{drift, 0, 0}, Ease::kInOut},
                                          {12, clouds[i], Ease::kInOut}})
                           .build();
        c.add_component<Animator>(AnimatorController().state("Drift", clip).build());
    }
}

// [SECTION] The card

void build_card(World& w, float seconds) {
    using namespace ui_color;
    UiBuilder ui(w);
    Canvas& canvas = ui.canvas("TitleCanvas", 10);
    GameObject& root = canvas.game_object();

    LabelStyle name;
    name.size = 190;
    name.color = kWhite;
    name.outline = kInk;
    name.outline_width = 13;
    name.shadow = Color::hex(0x1B2230, 0.3f);
    name.shadow_offset = {0, -16};
    Text& title = ui.label(root, "Title", Box::at(Anchor::kTop, {0, -120}, {1600, 240}), "QUORVEL", name);
    // A white rim inside the dark one, drawn after it: the thin face reads as a bold one.
    auto& bold = title.game_object().add_component<Outline>();
    bold.effect_color = kWhite;
    bold.effect_distance = {3.5f, 3.5f};

    LabelStyle line = name;
    line.size = 54;
    line.color = kOrange;
    line.outline_width = 4;
    line.shadow = Color::hex(0x1B2230, 0.35f);
    line.shadow_offset = {0, -5};
    ui.label(root, "Tagline", Box::at(Anchor::kTop, {0, -352}, {1600, 90}), "躲开车流，一路向前！",
                             line);

    SliderStyle bar;
    bar.back = Color::hex(0x1B2230, 0.6f);
    bar.fill = kWhite;
    bar.padding = 3;
    ui.slider(root, "Progress", Box::at(Anchor::kBottom, {0, 64}, {760, 16}), 0, 1, 0, bar);

    // The name drops in and settles, the tagline follows; the bar fills over the wait.
    ClipPtr intro = AnimationClip("Intro")
                        .scale("Title", {{0, {0.6f, 0.6f, 1}}, {0.42f, {1, 1, 1}, Ease::kOutBack}})
                        .alpha("Title", color_of<Text>(), {{0, 0}, {0.25f, 1, Ease::kOut}})
                        .alpha("Tagline", color_of<Text>(), {{0, 0}, {0.2f, 0}, {0.5f, 1, Ease::kOut}})
                        .value("Progress", float_setter(&Slider::set_value), {{0, 0}, {seconds, 1}})
                        .build();
    root.add_component<Animator>(AnimatorController().state("Intro", intro).build());
}

}  // namespace

void build_title_card(World& w, float seconds, int car) {
    build_diorama(w, car >= 0 && car < kCarCount ? car : 0);
    build_card(w, seconds > 0 ? seconds : 0.01f);
}

}  // namespace qv
