// The run scene: the manager first (it places the car everyone else looks up), the
// effects hub, the streamed lands, light and sky, the camera rig with its views, the milestone
// heroes, the best-distance marker and the HUD.
#include "scenes/run_scene.h"

#include "cameras/follow_cam.h"
#include "cameras/view_lens.h"
#include "hud/fx_manager.h"
#include "platform/audio/audio_listener.h"
#include "platform/audio/audio_source.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/blur_effect.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/mesh_kit.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/particle_system.h"
#include "platform/render/render_device.h"
#include "platform/render/render_system.h"
#include "run/game_manager.h"
#include "platform/ui/button.h"
#include "scenes/key_shortcut.h"
#include "scenes/run_hud.h"
#include "scenes/sounds.h"
#include "scenes/world/hazard_scene.h"
#include "scenes/world/world_scene.h"

namespace qv {

namespace {

Mat4 at(float x, float y, float z) { return Mat4::trs({x, y, z}, Quat{}, Vec3::one()); }
Mat4 at(Vec3 p, Quat r, Vec3 s = Vec3::one()) { return Mat4::trs(p, r, s); }


// [SECTION] Art of the heroes, the marker and the sky props

MeshData hero_mesh(int i) {
    MeshBuilder b;
    switch (i) {
        case 0:  // a little red plane
            b.bevel_box({0.6f, 0.6f, 2.4f}, 0.12f, Color::hex(0xE63946));
            b.box({3.2f, 0.08f, 0.7f}, Color::hex(0xF1FAEE), at(0, 0.1f, 0.2f));
            b.box({1.2f, 0.08f, 0.4f}, Color::hex(0xF1FAEE), at(0, 0.2f, -1.0f));
            b.box({0.08f, 0.6f, 0.4f}, Color::hex(0xE63946), at(0, 0.5f, -1.0f));
            b.box({1.4f, 0.1f, 0.05f}, Color::hex(0x333333), at(0, 0, 1.25f));
            break;
        case 1:  // a yellow bird
            b.sphere(0.5f, 1, Color::hex(0xFFD166));
            b.cone(0.15f, 0.4f, 5, Color::hex(0xF77F00), at({0, 0, 0.6f}, Quat::euler(90, 0, 0)));
            b.box({1.8f, 0.06f, 0.5f}, Color::hex(0xFFB703), at(0, 0.1f, -0.1f));
            break;
        case 2:  // a hot-air balloon
            b.sphere(1.1f, 1, Color::hex(0xFF5C8A), at(0, 1.4f, 0));
            b.box({0.5f, 0.4f, 0.5f}, Color::hex(0x8D5A3B), at(0, -0.1f, 0));
            b.cylinder(0.03f, 0.8f, 4, Color::hex(0x444444), at(0, 0.4f, 0));
            break;
        case 3:  // a rocket
            b.cylinder(0.35f, 2.0f, 8, Color::hex(0xF1FAEE), at({0, 0, 0}, Quat::euler(90, 0, 0)));
            b.cone(0.35f, 0.7f, 8, Color::hex(0xE63946), at({0, 0, 1.35f}, Quat::euler(90, 0, 0)));
            b.box({1.2f, 0.06f, 0.4f}, Color::hex(0xE63946), at(0, 0, -0.8f));
            break;
        default:  // a spinning saucer
            b.cylinder(1.4f, 0.3f, 12, Color::hex(0xB0B7BF));
            b.sphere(0.6f, 1, Color::hex(0x9ED8FF), at(0, 0.3f, 0));
            for (int k = 0; k < 6; ++k) {
                float a = float(k) * 60 * kDeg2Rad;
                b.sphere(0.12f, 0, Color::hex(0xFFB300), at(std::cos(a) * 1.2f, -0.1f, std::sin(a) * 1.2f));
            }
            break;
    }
    return b.take();
}

MeshData best_marker_mesh() {
    MeshBuilder b;
    b.cylinder(0.1f, 4.0f, 6, Color::hex(0xF2F2F2), at(-3.6f, 2.0f, 0));
    b.cylinder(0.1f, 4.0f, 6, Color::hex(0xF2F2F2), at(3.6f, 2.0f, 0));
    b.bevel_box({7.4f, 0.9f, 0.2f}, 0.08f, Color::hex(0xFFB300), at(0, 3.7f, 0));
    for (int i = 0; i < 8; ++i)
        b.box({0.45f, 0.45f, 0.22f}, i % 2 ? Color::hex(0x222222) : Color::hex(0xFFFFFF),
              at(-3.15f + 0.9f * float(i), 3.7f, -0.01f));
    return b.take();
}

MeshData cloud_mesh() {
    MeshBuilder b;
    Color c = Color::hex(0xFFFFFF);
    b.sphere(2.0f, 1, c);
    b.sphere(1.5f, 1, c, at(1.9f, -0.3f, 0.2f));
    b.sphere(1.4f, 1, c, at(-1.8f, -0.4f, -0.2f));
    return b.take();
}

// [SECTION] Scene pieces

GameObject& place(World& w, const char* name, Transform* parent, Vec3 pos, Quat rot = {}) {
    GameObject& o = w.create(name, parent);
    o.transform().set_local_pose(pos, rot);
    return o;
}

// The run's own meshes, made once per device: a run scene is loaded again for every run.
struct RunAssets {
    uint64_t serial = 0;
    MeshHandle heroes[5];
    MeshHandle cloud, best_marker;
};

const RunAssets& run_assets(RenderSystem& rs) {
    static RunAssets a;
    if (a.serial != rs.serial()) {
        RenderDevice& dev = rs.device();
        a.serial = rs.serial();
        for (int i = 0; i < 5; ++i) a.heroes[i] = dev.create_mesh(hero_mesh(i));
        a.cloud = dev.create_mesh(cloud_mesh());
        a.best_marker = dev.create_mesh(best_marker_mesh());
    }
    return a;
}

Light& build_sky(World& w, MeshHandle cloud, MaterialHandle mat) {
    GameObject& sun = w.create("Sun");
    // From above, the viewer's front and left: the car's visible side is lit.
    sun.transform().set_rotation(Quat::look_rotation({0.45f, -0.8f, 0.5f}));
    auto& light = sun.add_component<Light>();
    light.set_color(Color::hex(0xFFF4E0));
    light.set_intensity(1.05f);
    light.set_shadow_strength(0.55f);
    RenderSettings& rs = RenderSystem::current().settings();
    rs = RenderSettings{};
    rs.fog.color = Color::hex(0xCDEBFF);
    rs.fog.density = 0.0125f;  // thick enough to hide where new lands are laid
    rs.sky.top = Color::hex(0x6EC6FF);
    rs.sky.horizon = Color::hex(0xCDEBFF);
    rs.ambient.sky = Color::hex(0x9CC9EE);
    rs.ambient.ground = Color::hex(0x7FAF5F);
    rs.shadow_distance = 70;
    Random art(77);
    for (int i = 0; i < 24; ++i) {
        GameObject& c = place(w, "Cloud", nullptr,
                              {art.range(-60.0f, 60.0f), art.range(22.0f, 34.0f), art.range(0.0f, 2400.0f)});
        float s = art.range(1.0f, 2.2f);
        c.transform().set_local_scale({s, s * 0.6f, s});
        c.add_component<MeshRenderer>(cloud, mat).set_cast_shadows(false);
    }
    return light;
}

Camera& view_camera(GameObject& o, bool ortho, float depth) {
    auto& cam = o.add_component<Camera>();
    cam.set_orthographic(ortho);
    cam.set_orthographic_size(4.5f);
    cam.set_field_of_view(55);
    cam.set_near_plane(0.3f);
    cam.set_far_plane(220);
    cam.set_depth(depth);
    cam.set_clear_mode(ClearMode::sky);
    o.add_component<BlurEffect>(6.0f).set_enabled(false);
    return cam;
}

FollowCam& build_camera_rig(World& w, Vec3 spawn) {
    // The rig's offset to the car is measured at the first frame, so it starts behind it.
    GameObject& rig = place(w, "CameraRig", nullptr, spawn + Vec3{0, 0, 0});
    rig.add_component<AudioListener>();
    auto& fc = rig.add_component<FollowCam>();
    fc.tarZoom = 5.2f;
    fc.minZoom = 4.4f;
    fc.tarFov = 62;
    fc.minFov = 55;
    fc.smoothing = 5;

    // The lens: the main camera the rig zooms and dollies (z from -3 coasting to 3 on the
    // throttle). It draws nothing itself; the views below it follow its zoom and ride it.
    GameObject& lens = place(w, "Main Camera", &rig.transform(), {0, 0, -3});
    lens.set_tag("MainCamera");
    auto& lens_cam = lens.add_component<Camera>();
    lens_cam.set_orthographic(true);
    lens_cam.set_orthographic_size(fc.minZoom);
    lens_cam.set_rect({0, 0, 0, 0});
    auto follow = [&](Camera& view) {
        auto& l = view.game_object().add_component<ViewLens>();
        l.lens = &lens_cam;
        l.lens_rest = fc.minZoom;
    };
    // Poses are for the throttle held (the lens 3 ahead), the usual state.
    // View 0: a high orthographic three-quarter view.
    GameObject& v0 = place(w, "TopCam", &lens.transform(), {-9, 10, -13}, Quat::euler(35, 40, 0));
    Camera& c0 = view_camera(v0, true, 0);
    c0.set_orthographic_size(4.4f);
    follow(c0);
    // View 1: the perspective chase view; it zooms by its own field of view.
    GameObject& v1 = place(w, "ChaseCam", &rig.transform(), {0, 2.6f, -6.2f}, Quat::euler(14, 0, 0));
    view_camera(v1, false, 1);
    // View 2: orthographic, steeply from above and the right, over the roofs.
    GameObject& v2 = place(w, "SideCam", &lens.transform(), {7, 15, -8}, Quat::euler(58, -50, 0));
    Camera& c2 = view_camera(v2, true, 2);
    c2.set_orthographic_size(5.0f);
    follow(c2);
    // View 3: a drone high behind the car.
    GameObject& v3 = place(w, "DroneCam", &lens.transform(), {0, 9, -12}, Quat::euler(42, 0, 0));
    Camera& c3 = view_camera(v3, false, 3);
    c3.set_field_of_view(46);
    follow(c3);
    fc.cams = {&v0, &v1, &v2, &v3};

    GameObject& death = place(w, "DeathCam", &rig.transform(), {3.5f, 1.2f, 4.5f}, Quat::euler(8, 215, 0));
    fc.deathCam = &view_camera(death, false, 10);
    death.set_active(false);

    GameObject& heli = place(w, "HeliCam", nullptr, spawn + Vec3{0, 4, -4});
    auto& hc = heli.add_component<Camera>();
    hc.set_field_of_view(50);
    hc.set_depth(20);
    hc.set_rect({0.69f, 0.62f, 0.28f, 0.3f});
    hc.set_clear_mode(ClearMode::sky);
    heli.set_active(false);
    fc.heliCam = &heli;
    return fc;
}

void build_heroes(World& w, const RunAssets& assets, MaterialHandle mat, GameManager& gm) {
    GameObject& hero = w.create("Hero");
    for (int i = 0; i < 5; ++i) {
        GameObject& m = place(w, "HeroModel", &hero.transform(), {0, 0, 0});
        m.add_component<MeshRenderer>(assets.heroes[i], mat).set_cast_shadows(false);
        m.set_active(false);
        gm.allHeroes.emplace_back(&m);
    }
    hero.set_active(false);
    gm.hero = &hero;
    gm.heroSpeed = 26;
}

// A burst's spreads: lifetimes, speeds and sizes from a share of each up to it, between two colours.
void burst_ranges(ParticleSettings& s, Color a, Color b, float speed, float size, float life) {
    s.lifetime_min = life * 0.6f;
    s.lifetime_max = life;
    s.speed_min = speed * 0.4f;
    s.speed_max = speed;
    s.size_min = size * 0.6f;
    s.size_max = size;
    s.start_color = a;
    s.start_color_alt = b;
}

ParticleSystem& burst_fx(World& w, const char* name, Color a, Color b, int count, float speed, float size,
                         float life, float gravity, ParticleShape sprite = ParticleShape::round_soft) {
    GameObject& o = w.create(name);
    ParticleSettings s;
    s.looping = false;
    s.play_on_awake = false;
    s.duration = 0.1f;
    s.rate_over_time = 0;
    s.bursts[0] = ParticleBurst{0.0f, count};
    s.burst_count = 1;
    burst_ranges(s, a, b, speed, size, life);
    s.random_between_colors = true;
    s.end_color = Color{b.r, b.g, b.b, 0};
    s.end_size = 0.6f;
    s.gravity_modifier = gravity;
    s.shape = EmitShape::sphere;
    s.radius = 0.3f;
    s.sprite = sprite;
    return o.add_component<ParticleSystem>(s, count + 16);
}

// A burst that goes off with its parent's: the parent's play() plays its children too.
void add_burst(World& w, GameObject& parent, Color a, Color b, int count, float speed, float size, float life, float gravity,
               BlendMode blend = BlendMode::transparent) {
    GameObject& o = w.create("Burst", &parent.transform());
    ParticleSettings s = parent.get_component<ParticleSystem>()->settings();
    s.bursts[0] = ParticleBurst{0.0f, count};
    burst_ranges(s, a, b, speed, size, life);
    s.end_color = Color{b.r, b.g, b.b, 0};
    s.end_size = blend == BlendMode::additive ? 0.4f : 1.8f;
    s.gravity_modifier = gravity;
    s.sprite = ParticleShape::round_soft;
    s.blend = blend;
    o.add_component<ParticleSystem>(s, count + 8);
}

AudioSource& sound_source(World& w, const char* name, const AudioClip* clip, bool loop, float volume) {
    GameObject& o = w.create(name);
    auto& a = o.add_component<AudioSource>();
    a.set_clip(clip);
    a.set_loop(loop);
    a.set_volume(volume);
    return a;
}

}  // namespace

void build_fx(World& w, FxManager& fx, const SoundSet& snd) {
    fx.trafficSpeed = 30;
    fx.primarySkidColor = Color{0.12f, 0.12f, 0.14f, 0.75f};
    fx.musicPlayer = &sound_source(w, "Music", snd.find("runMusic"), true, 0.45f);
    fx.musicPlayer->set_play_on_awake(true);
    fx.coinPlayer = &sound_source(w, "CoinPlayer", nullptr, false, 0.8f);
    fx.coinPlayer->set_pitch(0.9f);
    fx.skidPlayer = &sound_source(w, "SkidPlayer", snd.find("skid"), true, 0.0f);
    fx.skidPlayer->set_play_on_awake(true);
    fx.coinSound = snd.find("coinSound");
    fx.pow = snd.find("pow");
    fx.boing = snd.find("boing");
    fx.horn = snd.find("horn");
    fx.popoUp = snd.find("popoUp");
    fx.whip = snd.find("whip");
    fx.click = snd.find("click");
    fx.newbestSound = snd.find("newbestSound");
    fx.bomb = snd.find("bomb");
    fx.shutter = snd.find("shutter");
    fx.bell = snd.find("bell");
    for (const char* n : {"explosion1", "explosion2", "explosion3"})
        if (auto* c = snd.find(n)) fx.explosions.push_back(c);
    for (const char* n : {"ouch1", "ouch2", "ouch3"})
        if (auto* c = snd.find(n)) fx.ouches.push_back(c);
    for (const char* n : {"peopleVoice1", "peopleVoice2"})
        if (auto* c = snd.find(n)) fx.peopleVoices.push_back(c);

    fx.coinPs = &burst_fx(w, "CoinPs", Color::hex(0xFFC53D), Color::hex(0xFFE58A), 22, 4.5f, 0.24f, 0.55f, 0.8f,
                          ParticleShape::square);
    // A quick white-gold flash and sparks that shoot up, so a coin feels like a win.
    add_burst(w, fx.coinPs->game_object(), Color::hex(0xFFFFFF), Color::hex(0xFFE58A), 14, 7, 0.12f, 0.35f, -0.3f,
              BlendMode::additive);
    add_burst(w, fx.coinPs->game_object(), Color::hex(0xFFF3B0), Color::hex(0xFFD23F), 1, 0, 1.4f, 0.18f, 0,
              BlendMode::additive);
    fx.treePs = &burst_fx(w, "TreePs", Color::hex(0x3E9B47), Color::hex(0x8BD45E), 24, 3, 0.25f, 1.2f, 0.6f,
                          ParticleShape::square);
    fx.explodePs = &burst_fx(w, "ExplodePs", Color::hex(0xFFB300), Color::hex(0xFF5C1A), 60, 7, 0.9f, 0.9f, -0.2f);
    // The fireball's hot core, then a dark cloud of smoke that rises and lingers.
    add_burst(w, fx.explodePs->game_object(), Color::hex(0xFFF1A8), Color::hex(0xFFB300), 24, 4, 1.0f, 0.4f, -0.1f,
              BlendMode::additive);
    // Kept thin and small: a rocket blast goes off right over the car every three seconds.
    add_burst(w, fx.explodePs->game_object(), Color{0.3f, 0.28f, 0.28f, 0.6f}, Color{0.5f, 0.48f, 0.47f, 0.45f}, 16,
              1.8f, 0.9f, 1.6f, -0.25f);
    fx.dustPs = &burst_fx(w, "DustPs", Color::hex(0xD8CDB8), Color::hex(0xB9AE98), 24, 2, 0.6f, 1.0f, -0.05f);

    GameObject& fire_tmpl = w.create_template("FirePs");
    ParticleSettings f;
    f.lifetime_min = 0.5f;
    f.lifetime_max = 0.9f;
    f.speed_min = 1.0f;
    f.speed_max = 2.2f;
    f.size_min = 0.35f;
    f.size_max = 0.6f;
    f.start_color = Color::hex(0xFFB300);
    f.start_color_alt = Color::hex(0xFF4D1A);
    f.random_between_colors = true;
    f.end_color = Color{0.25f, 0.22f, 0.22f, 0};
    f.end_size = 1.6f;
    f.rate_over_time = 30;
    f.shape = EmitShape::cone;
    f.angle = 12;
    f.radius = 0.3f;
    f.blend = BlendMode::additive;
    fire_tmpl.transform().set_rotation(Quat::euler(-90, 0, 0));
    fx.FirePs = &fire_tmpl.add_component<ParticleSystem>(f, 64);
    // Black smoke above the flames, carried along with the fire's copies.
    GameObject& smoke = w.create("Smoke", &fire_tmpl.transform());
    ParticleSettings sm = f;
    sm.lifetime_min = 1.2f;
    sm.lifetime_max = 2.0f;
    sm.speed_min = 1.2f;
    sm.speed_max = 2.0f;
    sm.size_min = 0.5f;
    sm.size_max = 0.8f;
    sm.start_color = Color{0.2f, 0.19f, 0.19f, 0.7f};
    sm.start_color_alt = Color{0.38f, 0.36f, 0.35f, 0.6f};
    sm.end_color = Color{0.55f, 0.55f, 0.55f, 0};
    sm.end_size = 3.0f;
    sm.rate_over_time = 9;
    sm.blend = BlendMode::transparent;
    smoke.add_component<ParticleSystem>(sm, 40);

    GameObject& sparks = w.create("WallFire");
    ParticleSettings sp;
    sp.lifetime_min = 0.15f;
    sp.lifetime_max = 0.35f;
    sp.speed_min = 3;
    sp.speed_max = 6;
    sp.size_min = 0.05f;
    sp.size_max = 0.12f;
    sp.start_color = Color::hex(0xFFE066);
    sp.start_color_alt = Color::hex(0xFF9F1C);
    sp.random_between_colors = true;
    sp.end_color = Color{1, 0.5f, 0.1f, 0};
    sp.rate_over_time = 80;
    sp.gravity_modifier = 1;
    sp.shape = EmitShape::cone;
    sp.angle = 40;
    sp.emission_enabled = false;
    sp.blend = BlendMode::additive;
    sp.sprite = ParticleShape::square;
    fx.wallFire = &sparks.add_component<ParticleSystem>(sp, 96);
}

void build_run_scene(World& w, const SoundSet& sounds) {
    RenderSystem& rs = RenderSystem::current();
    MaterialHandle mat = rs.default_material();
    const Vec3 spawn{0, 0, 7.5f};

    GameObject& gm_obj = w.create("GameManager");
    auto& gm = gm_obj.add_component<GameManager>();
    gm.SpawnPos = &place(w, "SpawnPos", nullptr, spawn);
    gm.timeScaleEasing = 1;

    GameObject& fx_obj = w.create("FxManager");
    auto& fx = fx_obj.add_component<FxManager>();
    fx_obj.add_component<AudioSource>();
    build_fx(w, fx, sounds);

    // The streamed lands, with their pools, traffic and the layer rules of the side walls.
    // They begin past the start: a player who waits there is not run into by a crossing
    // car nor spawned over a hole. Three plain stretches, never recycled, lie under the
    // start and behind it.
    WorldOptions wo;
    wo.firstSpawnPos = 12;
    // Five minutes of driving had up to 76 coins out at once (the road ahead and those behind
    // the car waiting for the once-a-second passed check): the pool must never grow in play.
    wo.coins = 96;
    wo.sounds = &sounds;
    WorldScene world_scene = add_world_to_run_scene(w, wo);
    for (GameObject* t : world_scene.templates.small) {
        if (t->name() != "Small_Town") continue;
        for (float z : {-24.0f, -12.0f, 0.0f}) {
            GameObject& apron = w.instantiate(*t, Vec3{0, 0, z}, Quat{});
            apron.set_tag(kUntagged);
        }
    }
    const RunAssets& assets = run_assets(rs);
    fx.bulb = &build_sky(w, assets.cloud, mat);
    FollowCam& rig = build_camera_rig(w, spawn + Vec3{0, 0.6f, 0});
    add_helicopter_to_run_scene(w, fx, rig, sounds);
    rig.game_object().add_component<KeyShortcut>(Key::kC, Handler::bind<&FollowCam::ChangeCam>(rig));
    build_heroes(w, assets, mat, gm);

    GameObject& best = place(w, "BestScore", nullptr, {0, 0, -50});
    best.set_tag("Best");
    best.add_component<MeshRenderer>(assets.best_marker, mat);
    auto& best_trigger = best.add_component<BoxCollider>();
    best_trigger.set_is_trigger(true);
    best_trigger.set_size({7, 4, 1});
    best_trigger.set_center({0, 2, 0});
    gm.bestScore = &best;

    RunHud hud = build_run_hud(w, sounds);
    gm.doubler = hud.doubler;
    gm.newBest = hud.newBest;
    gm.shareImage = hud.shareImage;
    hud.cam_button->on_click(Handler::bind<&FollowCam::ChangeCam>(rig));
}

}  // namespace qv
