// Floopy's scene data. The game's world is a flat-colour diorama on its own layer, far
// below the menu, filmed side-on by an orthographic camera into a texture that the menu
// arcade's screen shows. The camera looks along -z, so local +x runs to the picture's left:
// pipes scroll right to left and the bird flies to the right.
#include "scenes/floopy_scene.h"

#include <cmath>
#include <cstdio>

#include "floopy/bird.h"
#include "floopy/floopy.h"
#include "menu/menu_manager.h"
#include "menu/menu_ui_manager.h"
#include "platform/anim/handler.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/material.h"
#include "platform/render/mesh_kit.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/particle_system.h"
#include "platform/render/render_device.h"
#include "platform/render/render_system.h"
#include "platform/ui/ui_builder.h"

namespace qv {

using namespace floopy_layout;

namespace {

// [SECTION] Sizes (local units of the game)

constexpr float kPipeLength = 1.1f;  // opening 2 x gap - length: 0.46 at the start, 0.15 at the end
constexpr float kPipeWidth = 0.1f;
constexpr float kGroundTop = -0.41f;
constexpr float kBirdRadius = 0.024f;
constexpr int kPipePairs = 3;
constexpr int kDigits = 4;
constexpr int kTargetW = 336, kTargetH = 532;  // the view's aspect, 0.58 : 0.92

Mat4 at(float x, float y, float z = 0) { return Mat4::trs({x, y, z}, Quat{}, Vec3::one()); }
Mat4 at(Vec3 p, Quat r = {}) { return Mat4::trs(p, r, Vec3::one()); }

// [SECTION] Meshes

// A pipe standing up from its opening (`down` false) or hanging down to it; the lip sits
// at the opening, a light stripe faces the camera.
MeshData pipe_mesh(bool hanging) {
    MeshBuilder b;
    const float s = hanging ? -1.0f : 1.0f;  // towards the opening
    b.box({kPipeWidth * 0.86f, kPipeLength, kPipeWidth * 0.86f}, Color::hex(0x5AA83A));
    b.box({kPipeWidth * 0.2f, kPipeLength, 0.004f}, Color::hex(0x8BD45E), at(0.018f, 0, kPipeWidth * 0.43f));
    b.box({kPipeWidth * 0.12f, kPipeLength, 0.004f}, Color::hex(0x3E8A2E), at(-0.03f, 0, kPipeWidth * 0.43f));
    const float lip_y = s * (kPipeLength * 0.5f - 0.024f);
    b.box({kPipeWidth * 1.1f, 0.048f, kPipeWidth * 1.0f}, Color::hex(0x6DBE45), at(0, lip_y, 0));
    b.box({kPipeWidth * 0.25f, 0.04f, 0.004f}, Color::hex(0xA6E27C), at(0.02f, lip_y, kPipeWidth * 0.5f));
    b.box({kPipeWidth * 1.1f, 0.008f, kPipeWidth * 1.02f}, Color::hex(0x2F6B22), at(0, lip_y - s * 0.024f, 0));
    return b.take();
}

// The strip scrolls one period (1.135) and jumps back, so its stripes repeat with that period.
MeshData ground_mesh() {
    MeshBuilder b;
    const float from = -0.3f, to = 1.6f, len = to - from, mid = (from + to) * 0.5f;
    b.box({len, 0.2f, 0.12f}, Color::hex(0xE8D29A), at(mid, kGroundTop - 0.12f, 0));
    b.box({len, 0.022f, 0.122f}, Color::hex(0x6DBE45), at(mid, kGroundTop - 0.011f, 0));
    const float period = -kGroundStartX / 10;
    for (float x = 0; x < to; x += period)
        if (x + period * 0.5f > from)
            b.box({period * 0.5f, 0.022f, 0.002f}, Color::hex(0x5AA83A), at(x + period * 0.25f, kGroundTop - 0.011f, 0.062f));
    b.box({len, 0.006f, 0.124f}, Color::hex(0x3E8A2E), at(mid, kGroundTop - 0.025f, 0));
    for (float x = 0; x < to; x += period * 2)
        b.box({0.02f, 0.012f, 0.002f}, Color::hex(0xD4BC80), at(x + 0.05f, kGroundTop - 0.09f, 0.062f));
    return b.take();
}

// A tiny red car with wings, nose towards -x.
MeshData bird_mesh() {
    MeshBuilder b;
    b.bevel_box({0.064f, 0.024f, 0.036f}, 0.006f, Color::hex(0xE63946), at(0, -0.002f, 0));
    b.bevel_box({0.034f, 0.018f, 0.032f}, 0.005f, Color::hex(0xF1FAEE), at(0.006f, 0.017f, 0));
    b.box({0.026f, 0.011f, 0.002f}, Color::hex(0x6EC6FF), at(0.006f, 0.018f, 0.0165f));
    b.box({0.006f, 0.006f, 0.002f}, Color::hex(0xFFE066), at(-0.031f, 0.002f, 0.0185f));
    b.box({0.004f, 0.006f, 0.002f}, Color::hex(0x9B1D20), at(0.032f, 0.002f, 0.0185f));
    for (float x : {-0.019f, 0.019f}) {
        b.cylinder(0.0105f, 0.008f, 8, Color::hex(0x2B2D42), at({x, -0.014f, 0.016f}, Quat::euler(90, 0, 0)));
        b.cylinder(0.005f, 0.009f, 6, Color::hex(0xB0B7BF), at({x, -0.014f, 0.016f}, Quat::euler(90, 0, 0)));
    }
    return b.take();
}

// The wings, from their root on the roof towards the tail (+x); the far one a shade darker.
MeshData wings_mesh() {
    MeshBuilder b;
    b.bevel_box({0.046f, 0.01f, 0.004f}, 0.003f, Color::hex(0xFFFFFF), at(0.021f, 0, 0.012f));
    b.box({0.012f, 0.01f, 0.004f}, Color::hex(0xFFB300), at(0.04f, 0, 0.0125f));
    b.bevel_box({0.04f, 0.01f, 0.004f}, 0.003f, Color::hex(0xDCE6F0), at({0.018f, -0.002f, -0.012f}, Quat::euler(0, 0, -12)));
    return b.take();
}

// Sky bands, far hills, a pastel town and clouds; still, behind everything.
MeshData backdrop_mesh() {
    MeshBuilder b;
    const float w = 1.0f, cx = (kFloopyViewLeft + kFloopyViewRight) * 0.5f;
    const Color bands[] = {Color::hex(0xCDEBFF), Color::hex(0xB6E1FF), Color::hex(0x9ED8FF),
                           Color::hex(0x87CFFF), Color::hex(0x6EC6FF)};
    for (int i = 0; i < 5; ++i)
        b.box({w, 0.2f, 0.01f}, bands[i], at(cx, kGroundTop + 0.1f + 0.2f * float(i), -0.4f));
    for (int i = 0; i < 6; ++i) {
        float x = -0.32f + 0.14f * float(i);
        b.cylinder(0.09f + 0.03f * float(i % 2), 0.01f, 10, i % 2 ? Color::hex(0xA7D1AB) : Color::hex(0x94C79A),
                   at({x, kGroundTop - 0.01f, -0.35f}, Quat::euler(90, 0, 0)));
    }
    const Color houses[] = {Color::hex(0xF28B82), Color::hex(0xFBBC04), Color::hex(0xAECBFA), Color::hex(0xD7AEFB),
                            Color::hex(0xF28B82), Color::hex(0xA7D1AB), Color::hex(0xFBBC04)};
    for (int i = 0; i < 7; ++i) {
        float x = -0.27f + 0.095f * float(i), hgt = 0.07f + 0.035f * float((i * 5) % 3);
        b.box({0.07f, hgt, 0.01f}, houses[i], at(x, kGroundTop + hgt * 0.5f, -0.3f));
        for (int r = 0; r < int(hgt / 0.035f); ++r)
            b.box({0.014f, 0.014f, 0.002f}, Color::hex(0xFFF7E0), at(x - 0.015f, kGroundTop + 0.022f + 0.035f * float(r), -0.294f))
                .box({0.014f, 0.014f, 0.002f}, Color::hex(0xFFF7E0), at(x + 0.015f, kGroundTop + 0.022f + 0.035f * float(r), -0.294f));
    }
    for (Vec3 c : {Vec3{-0.15f, 0.3f, -0.25f}, Vec3{0.2f, 0.22f, -0.25f}, Vec3{0.02f, 0.05f, -0.25f}}) {
        b.sphere(0.035f, 1, Color::hex(0xFFFFFF), at(c));
        b.sphere(0.026f, 1, Color::hex(0xFFFFFF), at(c + Vec3{0.035f, -0.008f, 0}));
        b.sphere(0.024f, 1, Color::hex(0xFFFFFF), at(c + Vec3{-0.033f, -0.01f, 0}));
    }
    return b.take();
}

// One segment of a score digit: white on a dark rim.
MeshData segment_mesh(bool across) {
    MeshBuilder b;
    Vec3 s = across ? Vec3{0.034f, 0.009f, 0.004f} : Vec3{0.009f, 0.034f, 0.004f};
    b.box(s + Vec3{0.008f, 0.008f, 0}, Color::hex(0x1B2230));
    b.box(s, Color::hex(0xFFFFFF), at(0, 0, 0.003f));
    return b.take();
}

// The screen quad facing -z, as the arcade's front does; uv (0, 0) at the picture's top left
// as seen from the front, where local +x is on the viewer's right.
MeshData screen_mesh(float w, float hgt) {
    MeshBuilder b;
    Vec3 pts[4] = {{-w * 0.5f, -hgt * 0.5f, 0}, {-w * 0.5f, hgt * 0.5f, 0}, {w * 0.5f, hgt * 0.5f, 0}, {w * 0.5f, -hgt * 0.5f, 0}};
    Vec2 uvs[4] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    b.polygon(pts, 4, Color{1, 1, 1, 1}, Mat4::identity(), uvs);
    return b.take();
}

// Made once per render device; the menu scene is built again at every visit.
struct FloopyAssets {
    uint64_t serial = 0;
    MeshHandle pipe_up, pipe_down, ground, bird, wings, backdrop, seg_across, seg_up, screen;
    MaterialHandle flat, screen_mat;
    TextureHandle target;
};

const FloopyAssets& floopy_assets(RenderSystem& rs) {
    static FloopyAssets a;
    if (a.serial != rs.serial()) {
        RenderDevice& dev = rs.device();
        a.serial = rs.serial();
        a.pipe_up = dev.create_mesh(pipe_mesh(true));  // the upper pipe hangs down to its opening
        a.pipe_down = dev.create_mesh(pipe_mesh(false));
        a.ground = dev.create_mesh(ground_mesh());
        a.bird = dev.create_mesh(bird_mesh());
        a.wings = dev.create_mesh(wings_mesh());
        a.backdrop = dev.create_mesh(backdrop_mesh());
        a.seg_across = dev.create_mesh(segment_mesh(true));
        a.seg_up = dev.create_mesh(segment_mesh(false));
        a.screen = dev.create_mesh(screen_mesh(kFloopyScreenHeight * float(kTargetW) / float(kTargetH), kFloopyScreenHeight));
        MaterialDesc flat;
        flat.unlit = true;
        flat.fog = false;
        a.flat = dev.create_material(flat);
        TextureDesc td;
        td.width = kTargetW;
        td.height = kTargetH;
        td.render_target = true;
        a.target = dev.create_texture(td, nullptr);
        MaterialDesc sm;
        sm.unlit = true;
        sm.fog = false;
        sm.vertex_color = false;
        sm.texture = a.target;
        a.screen_mat = dev.create_material(sm);
    }
    return a;
}

// [SECTION] Scene behaviours

// The score in big segment digits at the top of the game's picture.
class ScoreDigits final : public Behaviour {
public:
    Ref<Floopy> game;
    std::vector<Ref<GameObject>> segments;  // kDigits x 7, digit 0 the ones

    void on_enable() override { shown_ = -1; }
    void update() override {
        if (!game || game->score == shown_) return;
        shown_ = game->score;
        static constexpr uint8_t kLit[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
        int v = shown_ < 0 ? 0 : shown_;
        for (int d = 0; d < kDigits; ++d) {
            bool used = d == 0 || v > 0;
            uint8_t lit = used ? kLit[v % 10] : 0;
            for (int s = 0; s < 7; ++s) {
                GameObject* seg = segments[size_t(d * 7 + s)].get();
                if (seg && seg->active_self() != bool(lit & (1 << s))) seg->set_active(lit & (1 << s));
            }
            v /= 10;
        }
    }
    void visit_refs(RefVisitor& v) override {
        v(game);
        v(segments);
    }

private:
    int shown_ = -1;
};

// The arcade view's on-screen panel: up only while the camera is at the arcade.
class FloopyPanel final : public Behaviour {
public:
    Ref<MenuManager> menuMan;
    Ref<GameObject> group;  // everything the panel shows

    void update() override {
        bool up = menuMan && menuMan->AtFlappy;
        if (group && group->active_self() != up) group->set_active(up);
    }
    void visit_refs(RefVisitor& v) override {
        v(menuMan);
        v(group);
    }
};

// The bird's wings beat for a moment after each flap (its body jumps upwards), and rest
// raised otherwise.
class WingBeat final : public Behaviour {
public:
    Ref<Rigidbody> body;
    void update() override {
        const float dt = game_time().delta_time();
        const float vy = body ? body->velocity().y : 0.0f;
        if (vy > last_vy_ + 1.0f) beat_ = 0.3f;  // a flap's impulse
        last_vy_ = vy;
        float angle = -28;
        if (beat_ > 0) {
            beat_ -= dt;
            phase_ += 40 * dt;
            angle += 30 * std::sin(phase_);
        }
        transform().set_local_rotation(Quat::euler(0, 0, angle));
    }
    void visit_refs(RefVisitor& v) override { v(body); }

private:
    float last_vy_ = 0, beat_ = 0, phase_ = 0;
};

// --floopy: the menu flies to the arcade as it starts (after the menu's own first frame),
// as the overview's arcade button does.
class OpenFloopyView final : public Behaviour {
public:
    Ref<MenuManager> menuMan;
    Ref<MenuUIManager> menuUI;
    void update() override {
        if (menuMan && menuMan->started()) {
            if (menuUI) menuUI->All_UI_Out();
            menuMan->GoToFloopy();
            set_enabled(false);
        }
    }
    void visit_refs(RefVisitor& v) override {
        v(menuMan);
        v(menuUI);
    }
};

// [SECTION] Builders

GameObject& place(World& w, const char* name, Transform* parent, Vec3 pos, int layer) {
    GameObject& o = w.create(name, parent);
    o.transform().set_local_position(pos);
    o.set_layer(layer);
    return o;
}

BoxCollider& trigger_box(GameObject& o, Vec3 size, Vec3 centre, const char* tag) {
    auto& c = o.add_component<BoxCollider>();
    c.set_size(size);
    c.set_center(centre);
    c.set_is_trigger(true);
    o.set_tag(tag);
    return c;
}

MeshRenderer& draw(GameObject& o, MeshHandle mesh, MaterialHandle mat) {
    auto& r = o.add_component<MeshRenderer>(mesh, mat);
    r.set_cast_shadows(false);
    r.set_receive_shadows(false);
    return r;
}

void build_pipes(World& w, Floopy& game, Transform& root, const FloopyAssets& a, int layer) {
    for (int i = 0; i < kPipePairs; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "PipePair%d", i);
        GameObject& pair = place(w, name, &root, {kPipeSpawnX, 0, 0}, layer);
        GameObject& up = place(w, "Upipe", &pair.transform(), {0, kNewGameGap, 0}, layer);
        draw(up, a.pipe_up, a.flat);
        trigger_box(up, {kPipeWidth, kPipeLength, 0.1f}, {}, "Finish");
        GameObject& low = place(w, "Lpipe", &pair.transform(), {0, -kNewGameGap, 0}, layer);
        draw(low, a.pipe_down, a.flat);
        trigger_box(low, {kPipeWidth, kPipeLength, 0.1f}, {}, "Finish");
        // The whole opening at its widest; where the pipes close in they are met first.
        GameObject& gap = place(w, "Gap", &pair.transform(), {0, 0, 0}, layer);
        trigger_box(gap, {0.02f, 2 * kNewGameGap - kPipeLength, 0.1f}, {}, "Coin");
        game.pipes.emplace_back(&pair);
        game.Upipe.emplace_back(&up);
        game.Lpipe.emplace_back(&low);
        pair.set_active(false);
    }
}

GameObject& build_ground(World& w, Transform& root, const FloopyAssets& a, int layer) {
    GameObject& g = place(w, "Ground", &root, {kGroundStartX, 0, 0}, layer);
    draw(g, a.ground, a.flat);
    GameObject& hit = place(w, "GroundHit", &g.transform(), {}, layer);
    trigger_box(hit, {1.9f, 0.06f, 0.1f}, {0.65f, kGroundTop - 0.03f, 0}, "Finish");
    // What a crashed bird comes to rest on, just under the deadly strip's top.
    GameObject& floor = place(w, "Floor", &g.transform(), {}, layer);
    auto& c = floor.add_component<BoxCollider>();
    c.set_size({1.9f, 0.08f, 0.1f});
    c.set_center({0.65f, kGroundTop - 0.045f, 0});
    return g;
}

GameObject& build_bird(World& w, Transform& root, const FloopyAssets& a, int layer) {
    GameObject& b = place(w, "Bird", &root, kBirdHome, layer);
    draw(b, a.bird, a.flat);
    auto& rb = b.add_component<Rigidbody>();
    // Tuned by playing and with the bot: a flap lifts about 0.12, a tap every 0.35 s or so
    // holds the height.
    rb.set_mass(0.2f);
    rb.set_drag(10);
    rb.set_is_kinematic(true);
    rb.set_constraints(RigidbodyConstraints::kFreezePositionZ | RigidbodyConstraints::kFreezeRotation);
    b.add_component<SphereCollider>().set_radius(kBirdRadius);
    b.add_component<Bird>().jumpForce = 1;
    GameObject& wings = place(w, "Wings", &b.transform(), {0.004f, 0.034f, 0}, layer);
    draw(wings, a.wings, a.flat);
    wings.add_component<WingBeat>().body = &rb;
    return b;
}

GameObject& build_digits(World& w, Floopy& game, Transform& root, const FloopyAssets& a, int layer) {
    GameObject& o = place(w, "ScoreDigits", &root, {0, 0, 0.1f}, layer);
    auto& sd = o.add_component<ScoreDigits>();
    sd.game = &game;
    // Segment centres in a digit (screen x right, y up), a..g.
    const float hw = 0.021f, hh = 0.04f;
    const Vec2 pos[7] = {{0, hh}, {hw, hh * 0.5f}, {hw, -hh * 0.5f}, {0, -hh}, {-hw, -hh * 0.5f}, {-hw, hh * 0.5f}, {0, 0}};
    const bool across[7] = {true, false, false, true, false, false, true};
    const float cx = (kFloopyViewLeft + kFloopyViewRight) * 0.5f, y = 0.31f, pitch = 0.06f;
    for (int d = 0; d < kDigits; ++d) {
        // Digit 0 is the ones, rightmost on screen; local x runs the other way.
        float sx = pitch * (1.5f - float(d));
        for (int s = 0; s < 7; ++s) {
            GameObject& seg = place(w, "Segment", &o.transform(), {cx - (sx + pos[s].x), y + pos[s].y, 0}, layer);
            draw(seg, across[s] ? a.seg_across : a.seg_up, a.flat);
            seg.set_active(false);
            sd.segments.emplace_back(&seg);
        }
    }
    o.set_active(false);
    return o;
}

ParticleSystem& build_coin_shower(World& w, Transform* parent, Vec3 pos) {
    GameObject& o = w.create("FloopyCoinPs", parent);
    // A fountain out of the marquee, leaning a little to the front (-z): seen as the camera
    // flies back to the overview, never sprayed into it.
    o.transform().set_local_pose(pos, Quat::euler(-100, 0, 0));
    ParticleSettings s;
    s.looping = false;
    s.play_on_awake = false;
    s.rate_over_time = 0;
    s.lifetime_min = 1.4f;
    s.lifetime_max = 2.2f;
    s.speed_min = 3.0f;
    s.speed_max = 5.5f;
    s.size_min = 0.12f;
    s.size_max = 0.2f;
    s.start_color = Color::hex(0xFFC53D);
    s.start_color_alt = Color::hex(0xFFE58A);
    s.random_between_colors = true;
    s.end_color = Color{1, 0.85f, 0.3f, 0};
    s.gravity_modifier = 0.9f;
    s.shape = EmitShape::cone;
    s.angle = 25;
    s.radius = 0.3f;
    s.sprite = ParticleShape::square;
    return o.add_component<ParticleSystem>(s, 800);
}

GameObject& build_panel(World& w, Floopy& game, const FloopyLinks& links) {
    UiBuilder ui(w);
    GameObject& holder = links.canvas ? *links.canvas : ui.canvas("FloopyCanvas", 20).game_object();
    RectTransform& root = ui.node(holder, "FloopyPanel", Box::fill());
    RectTransform& group = ui.node(root.game_object(), "FloopyView", Box::fill());

    LabelStyle caption{34, ui_color::kWhite, TextAlign::kMiddleCenter, false, ui_color::kInk, 3};
    ButtonStyle play;
    play.face = ui_color::kPink;
    Button& pb = ui.button(group.game_object(), "FloopyPlay", Box::at(Anchor::kBottom, {0, 60}, {420, 130}), "开始游戏",
                           play);
    pb.on_click(Handler::bind<&Floopy::StartHowTo>(game));
    ui.label(pb.game_object(), "Cost", Box::at(Anchor::kBottom, {0, -44}, {420, 40}), "每局消耗 1 张门票", caption);

    Panel& how = ui.panel(group.game_object(), "FloopyHowTo", Box::fill(), Color{0.06f, 0.08f, 0.12f, 0.55f});
    Panel& card = ui.panel(how.game_object(), "Card", Box::at(Anchor::kCenter, {0, 0}, {900, 420}), ui_color::kPanel, 40);
    LabelStyle title{64, ui_color::kCoinGold, TextAlign::kMiddleCenter, false, ui_color::kInk, 4};
    ui.label(card.game_object(), "Title", Box::at(Anchor::kTop, {0, -40}, {860, 90}), "飞飞小车", title);
    LabelStyle body{40, ui_color::kWhite, TextAlign::kMiddleCenter, true, ui_color::kInk, 3};
    ui.label(card.game_object(), "Body", Box::at(Anchor::kCenter, {0, -20}, {820, 160}),
             "点击屏幕、鼠标或按空格键让小车飞起来，穿过水管，每过一关得 10 分！", body);
    LabelStyle hint{36, ui_color::kOrange, TextAlign::kMiddleCenter, false, ui_color::kInk, 3};
    ui.label(card.game_object(), "Tap", Box::at(Anchor::kBottom, {0, 36}, {820, 60}), "点击任意处开始", hint);
    how.game_object().set_active(false);

    auto& panel = root.game_object().add_component<FloopyPanel>();
    panel.menuMan = links.menuMan;
    panel.group = &group.game_object();
    group.game_object().set_active(false);

    game.playButton = &pb.game_object();
    game.howTo = &how.game_object();
    return root.game_object();
}

}  // namespace

FloopyArcade build_floopy_arcade(World& w, const FloopyLinks& links) {
    RenderSystem& rs = RenderSystem::current();
    const FloopyAssets& a = floopy_assets(rs);
    FloopyArcade out;
    const int layer = w.layer_id("Floopy");
    out.layer = layer;
    if (PhysicsWorld* pw = PhysicsWorld::find())
        for (int l = 0; l < kMaxLayers; ++l) pw->set_layer_collision(layer, l, l == layer);

    // [SECTION] The game's world.
    GameObject& root = w.create("Floopy");
    root.set_layer(layer);
    root.transform().set_local_pose(links.studio_position, Quat{});
    root.transform().set_local_scale(Vec3::one() * kFloopyScale);
    auto& game = root.add_component<Floopy>();
    game.pipeSpeed = 0.3f;
    game.spawnDelay = 2;
    game.menuMan = links.menuMan;
    game.menuUI = links.menuUI;
    game.light = links.light;
    game.backButton = links.backButton;
    out.game = &game;
    out.root = &root;

    GameObject& back = place(w, "Backdrop", &root.transform(), {}, layer);
    draw(back, a.backdrop, a.flat);
    build_pipes(w, game, root.transform(), a, layer);
    game.ground = &build_ground(w, root.transform(), a, layer);
    game.bird = &build_bird(w, root.transform(), a, layer);
    game.hideSprites = &build_digits(w, game, root.transform(), a, layer);

    GameObject& cam_obj = w.create("FloopyCam");
    cam_obj.set_layer(layer);
    const float cx = (kFloopyViewLeft + kFloopyViewRight) * 0.5f, cy = (kFloopyViewBottom + kFloopyViewTop) * 0.5f;
    cam_obj.transform().set_pose(links.studio_position + Vec3{cx, cy, 1.5f} * kFloopyScale, Quat::euler(0, 180, 0));
    auto& cam = cam_obj.add_component<Camera>();
    cam.set_orthographic(true);
    cam.set_orthographic_size((kFloopyViewTop - kFloopyViewBottom) * 0.5f * kFloopyScale);
    cam.set_near_plane(0.1f);
    cam.set_far_plane(4 * kFloopyScale);
    cam.set_clear_mode(ClearMode::color);
    cam.set_background_color(Color::hex(0x6EC6FF));
    cam.set_target_texture(a.target);
    cam.set_culling_mask(1u << layer);
    cam.set_shadows(false);
    cam.set_depth(-10);  // drawn before the view that shows it
    out.camera = &cam;
    out.target = a.target;

    // [SECTION] The arcade in the menu shows the picture and pays out the coins.
    if (links.screen) {
        if (auto* r = links.screen->get_component<MeshRenderer>()) {
            r->set_mesh(a.screen);
            r->set_material(a.screen_mat);
        } else {
            draw(*links.screen, a.screen, a.screen_mat);
        }
    }
    if (links.menu_camera) links.menu_camera->set_culling_mask(links.menu_camera->culling_mask() & ~(1u << layer));
    if (links.cabinet) game.coinPs = &build_coin_shower(w, &links.cabinet->transform(), {0, 3.1f, 0});

    out.panel = &build_panel(w, game, links);
    if (links.open_view && links.menuMan) {
        auto& open = w.create("OpenFloopyView").add_component<OpenFloopyView>();
        open.menuMan = links.menuMan;
        open.menuUI = links.menuUI;
    }
    return out;
}

}  // namespace qv
