// The ten run cars as templates, in the shape the car code expects: the root (tag and
// layer "Player") moves; child 0 carries the body animator and is what the camera follows;
// the body pitches, yaws and rolls; the mesh bobs and carries the body collider.
#include "scenes/car_templates.h"

#include <algorithm>

#include "platform/anim/animator.h"
#include "platform/anim/animator_controller.h"
#include "platform/audio/audio_source.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/mesh_kit.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/particle_system.h"
#include "platform/render/render_device.h"
#include "platform/render/render_system.h"
#include "run/car_body.h"
#include "run/car_controller.h"
#include "run/near_miss.h"
#include "scenes/art/car_art.h"
#include "scenes/sounds.h"

namespace qv {

namespace {

GameObject& child(World& w, const char* name, GameObject& parent, Vec3 pos = {}) {
    GameObject& o = w.create(name, &parent.transform());
    o.transform().set_local_position(pos);
    return o;
}

ParticleSystem& skid_emitter(GameObject& o) {
    ParticleSettings s;
    s.looping = true;
    // Marks that stay on the road a good while, fading out, not puffing up.
    s.lifetime_min = s.lifetime_max = 5.0f;
    s.speed_min = s.speed_max = 0;
    s.size_min = s.size_max = 0.22f;
    s.end_size = 1.0f;
    s.start_color = Color{0.12f, 0.12f, 0.14f, 0.75f};
    s.end_color = Color{0.12f, 0.12f, 0.14f, 0.0f};
    s.rate_over_time = 0;
    s.rate_over_distance = 10;
    s.shape = EmitShape::point;
    s.sprite = ParticleShape::square;
    s.space = SimulationSpace::world;
    s.emission_enabled = false;
    // 10 a unit for 5 s at a top speed of 15 units a second.
    return o.add_component<ParticleSystem>(s, 760);
}

ParticleSystem& puff_emitter(GameObject& o, Color c, float rate, float speed, float size, bool on) {
    ParticleSettings s;
    s.lifetime_min = 0.4f;
    s.lifetime_max = 0.8f;
    s.speed_min = speed * 0.6f;
    s.speed_max = speed;
    s.size_min = size * 0.7f;
    s.size_max = size;
    s.end_size = 2.0f;
    s.start_color = c;
    s.end_color = Color{c.r, c.g, c.b, 0};
    s.rate_over_time = rate;
    s.shape = EmitShape::cone;
    s.angle = 15;
    s.radius = 0.05f;
    s.space = SimulationSpace::world;
    s.emission_enabled = on;
    return o.add_component<ParticleSystem>(s, 96);
}

// Nitro: a short, hot blue-white flame out of the exhaust that cools to orange as it goes.
ParticleSystem& nitro_emitter(GameObject& o) {
    ParticleSettings s;
    s.lifetime_min = 0.12f;
    s.lifetime_max = 0.28f;
    s.speed_min = 5;
    s.speed_max = 8;
    s.size_min = 0.22f;
    s.size_max = 0.36f;
    s.end_size = 0.35f;
    s.start_color = Color::hex(0x7FDBFF);
    s.start_color_alt = Color::hex(0xE8F8FF);
    s.random_between_colors = true;
    s.end_color = Color{1.0f, 0.55f, 0.15f, 0};
    s.rate_over_time = 90;
    s.shape = EmitShape::cone;
    s.angle = 8;
    s.radius = 0.06f;
    s.space = SimulationSpace::world;
    s.blend = BlendMode::additive;
    s.emission_enabled = true;
    s.play_on_awake = false;
    return o.add_component<ParticleSystem>(s, 48);
}

// Craze mode's growth on the root's animator: the body and the wheels swell, the
// colliders keep their size.
ControllerPtr scale_controller(bool wheels) {
    auto grow = [wheels](const char* name, float from, float to, float len, Ease e) {
        AnimationClip c(name);
        c.scale("BodyAnim/Body/Mesh", {{0, {from, from, from}}, {len, {to, to, to}, e}});
        if (wheels) c.scale("BodyAnim/Body/Wheels", {{0, {from, from, from}}, {len, {to, to, to}, e}});
        return c.build();
    };
    return AnimatorController()
        .state("Normal")
        .state("Big", grow("Big", 1, 1.5f, 0.35f, Ease::kOutBack))
        .state("Shrink", grow("Shrink", 1.5f, 1, 0.45f, Ease::kInOut))
        .any("ScaleUp", "Big", false)
        .on("Big", "ScaleDown", "Shrink")
        .after("Shrink", "Normal")
        .build();
}

// The body's lift: a hop over 1.17 s for a jump, a 7.5 s hover for a flight.
ControllerPtr body_controller() {
    ClipPtr jump = AnimationClip("Jump")
                       .position("", {{0, {0, 0, 0}}, {0.5f, {0, 2.3f, 0}, Ease::kOut}, {1.12f, {0, 0, 0}, Ease::kIn}})
                       .rotation("", {{0, {0, 0, 0}}, {0.35f, {-12, 0, 0}, Ease::kOut}, {0.85f, {6, 0, 0}},
                                      {1.12f, {0, 0, 0}, Ease::kInOut}})
                       .build();
    ClipPtr fly = AnimationClip("Fly")
                      .position("", {{0, {0, 0, 0}},
                                     {0.8f, {0, 2.8f, 0}, Ease::kOut},
                                     {2.4f, {0, 3.2f, 0}, Ease::kInOut},
                                     {4.0f, {0, 2.7f, 0}, Ease::kInOut},
                                     {5.6f, {0, 3.2f, 0}, Ease::kInOut},
                                     {6.6f, {0, 2.8f, 0}, Ease::kInOut},
                                     {7.4f, {0, 0, 0}, Ease::kIn}})
                      .rotation("", {{0, {0, 0, 0}}, {0.6f, {-8, 0, 0}, Ease::kOut}, {1.4f, {0, 0, 0}},
                                     {6.6f, {0, 0, 0}}, {7.0f, {5, 0, 0}}, {7.4f, {0, 0, 0}}})
                      .build();
    return AnimatorController()
        .state("Ground")
        .state("Jump", jump)
        .state("Fly", fly)
        .any("Jump", "Jump", false)
        .any("Fly", "Fly", false)
        .after("Jump", "Ground")
        .after("Fly", "Ground")
        .build();
}

// A relieved face that pops up over the car after a near miss.
MeshData emoji_mesh() {
    MeshBuilder b;
    auto at = [](float x, float y, float z) { return Mat4::trs({x, y, z}, Quat{}, Vec3::one()); };
    b.sphere(0.42f, 1, Color::hex(0xFFD23F));
    b.box({0.1f, 0.16f, 0.06f}, Color::hex(0x2B2B2B), at(-0.14f, 0.08f, -0.39f));
    b.box({0.1f, 0.16f, 0.06f}, Color::hex(0x2B2B2B), at(0.14f, 0.08f, -0.39f));
    b.box({0.3f, 0.06f, 0.06f}, Color::hex(0x2B2B2B), at(0, -0.14f, -0.39f));
    b.box({0.07f, 0.06f, 0.06f}, Color::hex(0x2B2B2B), at(-0.17f, -0.1f, -0.38f));
    b.box({0.07f, 0.06f, 0.06f}, Color::hex(0x2B2B2B), at(0.17f, -0.1f, -0.38f));
    b.sphere(0.09f, 1, Color::hex(0x59C3FF), at(0.34f, 0.26f, -0.2f));  // a drop of sweat
    return b.take();
}

ControllerPtr emoji_controller() {
    ClipPtr show = AnimationClip("Show")
                       .active("Emoji", {{0, true}, {1.3f, false}})
                       .scale("Emoji", {{0, {0, 0, 0}}, {0.18f, {1.35f, 1.35f, 1.35f}, Ease::kOut},
                                        {0.35f, {1, 1, 1}, Ease::kInOut}, {1.1f, {1, 1, 1}},
                                        {1.3f, {0, 0, 0}, Ease::kIn}})
                       .position("Emoji", {{0, {0, 1.6f, 0}}, {0.35f, {0, 2.3f, 0}, Ease::kOut}, {1.3f, {0, 2.6f, 0}}})
                       .build();
    return AnimatorController()
        .state("Idle")
        .state("Show", show)
        .any("ShowEmoji", "Show")
        .after("Show", "Idle")
        .build();
}

}  // namespace

CarTemplates build_car_templates(World& w, const SoundSet& sounds) {
    RenderDevice& dev = RenderSystem::current().device();
    MaterialHandle paint = RenderSystem::current().default_material();
    MaterialDesc brake_desc;
    brake_desc.base_color = Color::hex(0xFF2A2A);
    brake_desc.emission = Color{1.0f, 0.15f, 0.1f, 1};
    MaterialHandle brake = dev.create_material(brake_desc);
    MeshHandle brake_mesh = dev.create_mesh(make_box({0.22f, 0.1f, 0.05f}, Color::hex(0xFF3030)));
    MeshHandle emoji = dev.create_mesh(emoji_mesh());
    ControllerPtr body_anim = body_controller();
    ControllerPtr emoji_anim = emoji_controller();

    CarTemplates out;
    out.root = &w.create_template("RealCars");
    w.dont_destroy_on_load(*out.root);
    for (int id = 0; id < kCarCount; ++id) {
        const CarTuning& tune = car_tuning(id);
        CarArt art = build_car_art(id);
        GameObject& root = w.create(tune.name, &out.root->transform());
        root.set_tag("Player");
        root.set_layer("Player");
        root.transform().set_local_position({0, 0, 0});

        // Alive, the car moves itself: the body neither falls nor gets pushed. Dynamic but
        // frozen, not kinematic: a kinematic body hears nothing from the static side walls,
        // and the death frees it by dropping the constraints.
        auto& rb = root.add_component<Rigidbody>();
        rb.set_use_gravity(false);
        rb.set_constraints(RigidbodyConstraints::kFreezeAll);
        // Light, so the blasts of a crash throw the wreck about.
        rb.set_mass(1);
        // A touch wider than the body, so every car scrapes the walls at the road's edge
        // (the root stops 2.5 from the middle, the walls stand at 3.1).
        auto& wall_probe = root.add_component<BoxCollider>();
        float probe_half = std::max(art.half_extents.x, 0.65f);
        wall_probe.set_size({probe_half * 2, art.half_extents.y * 2, art.half_extents.z * 2});
        wall_probe.set_center({0, art.half_extents.y, 0});
        auto& engine = root.add_component<AudioSource>();
        engine.set_clip(sounds.find("engine"));
        engine.set_loop(true);
        engine.set_volume(0.35f);
        root.add_component<Animator>(scale_controller(!art.wheel_positions.empty()));

        GameObject& anim_root = child(w, "BodyAnim", root);
        anim_root.add_component<Animator>(body_anim);
        GameObject& body = child(w, "Body", anim_root);
        GameObject& mesh = child(w, "Mesh", body);
        mesh.add_component<MeshRenderer>(dev.create_mesh(art.body), paint);
        // Three levels below the root, as the body's trigger expects.
        GameObject& body_col = child(w, "BodyCollider", body);
        body_col.set_tag("CarBody");
        auto& bc = body_col.add_component<BoxCollider>();
        bc.set_size({art.half_extents.x * 2, art.half_extents.y * 2, art.half_extents.z * 2});
        bc.set_center({0, art.half_extents.y, 0});
        bc.set_is_trigger(true);
        body_col.add_component<CarBody>();
        // A traffic car inside this box but clear of the body is a near miss.
        GameObject& sensor = child(w, "NearMiss", body_col);
        auto& sc = sensor.add_component<BoxCollider>();
        sc.set_size({art.half_extents.x * 2 + 1.6f, 1.2f, art.half_extents.z * 2 + 2.6f});
        sc.set_center({0, 0.6f, 0});
        sc.set_is_trigger(true);
        sensor.add_component<NearMiss>();
        GameObject& face = child(w, "Emoji", sensor, {0, 1.6f, 0});
        face.add_component<MeshRenderer>(emoji, paint).set_cast_shadows(false);
        face.set_active(false);
        sensor.add_component<Animator>(emoji_anim);

        auto& car = root.add_component<CarController>();
        car.IsEditor = false;
        car.IsBike = art.bike;
        car.speed = tune.speed;
        car.acceleration = tune.acceleration;
        car.deceleration = tune.deceleration;
        car.turnSpeed = tune.turnSpeed;
        car.steerSpeed = tune.steerSpeed;
        car.maxTurnAngle = tune.maxTurnAngle;
        car.maxXR = tune.maxXR;
        car.maxZR = tune.maxZR;
        car.TurnAcc = 4;
        car.roadRange = 2.5f;
        car.hoverSpeed = 2.2f;
        car.hoverDist = id == 7 ? 0.08f : 0.015f;
        car.body = &body;
        car.mesh = &mesh;

        if (!art.wheel_positions.empty()) {
            GameObject& wheels = child(w, "Wheels", body);
            car.wheels = &wheels;
            MeshHandle wheel_mesh = dev.create_mesh(art.wheel);
            for (size_t i = 0; i < art.wheel_positions.size(); ++i) {
                GameObject& wheel = child(w, "Wheel", wheels, art.wheel_positions[i]);
                wheel.add_component<MeshRenderer>(wheel_mesh, paint);
                auto& wrb = wheel.add_component<Rigidbody>();
                wrb.set_is_kinematic(true);
                wrb.set_mass(1);
                auto& wc = wheel.add_component<BoxCollider>();
                wc.set_size({0.2f, 0.44f, 0.44f});
                wc.set_enabled(false);
                car.allWheels.emplace_back(&wheel);
            }
        }
        if (!art.fan.positions.empty()) {
            GameObject& fan = child(w, "Fan", mesh, art.fan_position);
            fan.add_component<MeshRenderer>(dev.create_mesh(art.fan), paint);
            car.fan = &fan;
        }
        if (!art.arm.positions.empty()) {
            GameObject& arm = child(w, "VlogArm", mesh, art.arm_position);
            arm.add_component<MeshRenderer>(dev.create_mesh(art.arm), paint);
            car.vlogArm = &arm;
            const Vec3 poses[] = {{-20, 30, 0}, {-10, 60, 0}, {-30, 100, 0}, {0, 140, 0}, {-15, 80, 0}};
            for (Vec3 e : poses) {
                GameObject& p = child(w, "ArmPose", root);
                p.transform().set_local_rotation(Quat::euler(e));
                car.vlogAngles.emplace_back(&p);
            }
        }
        for (Vec3 at : {art.brake_light_left, art.brake_light_right}) {
            GameObject& light = child(w, "BrakeLight", mesh, at);
            light.add_component<MeshRenderer>(brake_mesh, brake).set_cast_shadows(false);
            light.set_active(false);
            car.lights.emplace_back(&light);
            if (art.bike) break;
        }

        float skid_x = art.bike ? 0.0f : art.half_extents.x * 0.8f;
        for (float x : {-skid_x, skid_x}) {
            GameObject& s = child(w, "Skid", root, {x, 0.17f, -0.67f});
            car.skids.emplace_back(&skid_emitter(s));
        }
        for (float x : {-skid_x, skid_x}) {
            // Always emitting, at a rate of 0 until a sand land sets one.
            GameObject& s = child(w, "Sand", root, {x, 0.2f, -0.8f});
            auto& sand = puff_emitter(s, Color::hex(0xE8D29A, 0.9f), 0, 3.0f, 0.45f, true);
            // Ten a second is all a sand land asks for: big puffs that hang, thrown up and back.
            ParticleSettings& ss = sand.settings();
            ss.lifetime_min = 0.7f;
            ss.lifetime_max = 1.2f;
            ss.end_size = 2.6f;
            ss.angle = 30;
            ss.gravity_modifier = 0.15f;
            s.transform().set_local_rotation(Quat::euler(-30, 180, 0));
            car.sands.emplace_back(&sand);
        }
        GameObject& nitro = child(w, "Nitro", body, {0, 0.4f, -art.half_extents.z - 0.1f});
        nitro.transform().set_local_rotation(Quat::euler(0, 180, 0));
        car.nitrosPs = &nitro_emitter(nitro);
        GameObject& smoke = child(w, "Smoke", body, {0.25f, 0.3f, -art.half_extents.z - 0.05f});
        smoke.transform().set_local_rotation(Quat::euler(-20, 180, 0));
        car.smokePs = &puff_emitter(smoke, Color{0.85f, 0.85f, 0.9f, 0.5f}, 8, 0.6f, 0.15f, true);

        for (const char* rev : {"rev1", "rev2", "rev3"})
            if (const AudioClip* c = sounds.find(rev)) car.revs.push_back(c);
        if (id == 9) car.bomb = &mesh;
        out.cars.emplace_back(&root);
    }
    return out;
}

}  // namespace qv
