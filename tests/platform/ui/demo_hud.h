// The interface demo's scene: a HUD with Chinese and Latin text, a slider, two hold
// buttons and a button driven by an animator, over a little road scene.
#pragma once

#include "platform/anim/animator.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/mesh_kit.h"
#include "platform/render/mesh_renderer.h"
#include "platform/ui/ui_fixture.h"

namespace qv {

// The chest panel's logic: the button fires the animator, the animation opens the chest.
class DemoChest : public Behaviour {
public:
    // Both references are set by build_demo_hud and used unchecked in Open and Opened, so they
    // must be in place before a click or an animation event arrives.
    Ref<Animator> anim;
    Ref<Text> coins;
    int opened = 0;
    // This only sets the trigger. The count and the coins change later, when the pop clip raises
    // its event, so a caller must step frames before it sees opened grow.
    void Open() { anim->set_trigger("Open"); }
    void Opened() {
        ++opened;
        // The texts are fixed: the first opening shows 1350, and each later one shows 1450.
        coins->set_text(opened == 1 ? "1350" : "1450");
    }
};

// Plain pointers to components that belong to the scene's objects. They own nothing and must not
// be used once those objects are gone.
struct DemoHud {
    HoldButton* left = nullptr;
    HoldButton* right = nullptr;
    Button* open = nullptr;
    Button* select = nullptr;
    Animator* open_anim = nullptr;
    DemoChest* chest = nullptr;
    Slider* craze = nullptr;
};

// Builds only the looks and returns the object without a HoldButton, which the caller adds to it.
inline GameObject& hold_button(UiBuilder& b, GameObject& hud, const char* name, Anchor a, Vec2 pos, const char* arrow) {
    Panel& face = b.panel(hud, name, Box::at(a, pos, {210, 210}), ui_color::kPanel, 105);
    LabelStyle s{150, ui_color::kWhite};
    s.shadow = {0, 0, 0, 0.35f};
    b.label(face.game_object(), "Arrow", Box::fill(), arrow, s);
    return face.game_object();
}

// The font only decides which arrows the hold buttons show, and it may be null.
inline DemoHud build_demo_hud(World& w, Font* font) {
    using namespace ui_color;
    UiBuilder b(w);
    DemoHud d;
    GameObject& hud = b.canvas("HUD").game_object();

    // Coins, top left: a gold coin with a darker rim, a caption and the count.
    Panel& pill = b.panel(hud, "CoinPanel", Box::at(Anchor::kTopLeft, {36, -32}, {430, 116}), kPanel, 58);
    GameObject& coin_row = pill.game_object();
    // The last argument is half the side: 40 for the 80 rim. The face, inset by 7 on each edge, is
    // 66 wide and so takes 33.
    Panel& rim = b.panel(coin_row, "CoinIcon", Box::at(Anchor::kLeft, {20, 0}, {80, 80}), Color::hex(0xC98A00), 40);
    b.panel(rim.game_object(), "Face", Box::fill(7), kCoinGold, 33);
    b.label(rim.game_object(), "Mark", Box::fill(), "金", {34, Color::hex(0xA86F00)});
    b.label(coin_row, "CoinCaption", Box::at(Anchor::kTopLeft, {116, -10}, {200, 40}), "金币",
            {30, Color{1, 1, 1, 0.8f}, TextAlign::kMiddleLeft});
    LabelStyle count{62, kCoinGold, TextAlign::kMiddleLeft};
    count.outline = kInk;
    // Kept by reference because the chest rewrites this text when it opens.
    Text& coins = b.label(coin_row, "coinsText", Box::at(Anchor::kBottomLeft, {116, 6}, {300, 70}), "1250", count);

    // Distance and the best to beat, top centre, over the craze meter.
    LabelStyle dist{88, kWhite};
    dist.outline = kInk;
    dist.outline_width = 4;
    dist.shadow = {0, 0, 0, 0.3f};
    dist.shadow_offset = {0, -7};
    b.label(hud, "distanceText", Box::at(Anchor::kTop, {0, -24}, {700, 100}), "128 km", dist);
    LabelStyle best{42, kOrange};
    best.outline = kInk;
    b.label(hud, "bestScore", Box::at(Anchor::kTop, {0, -128}, {700, 56}), "新纪录：42 KM", best);
    d.craze = &b.slider(hud, "crazySlider", Box::at(Anchor::kTop, {0, -200}, {560, 36}), 0, 100, 65);

    // Speed and pause, top right.
    LabelStyle speed{66, kWhite, TextAlign::kMiddleRight};
    speed.outline = Color::hex(0xE53935);
    speed.outline_width = 3;
    // The allocation test finds this object by its name and uses the result unchecked, so a rename
    // must be made there too.
    b.label(hud, "speedText", Box::at(Anchor::kTopRight, {-176, -34}, {380, 110}), "87 km/h", speed);
    ButtonStyle round;
    // Half of the button's 110 side, which makes it a circle.
    round.radius = 55;
    GameObject& pause = b.button(hud, "Pause", Box::at(Anchor::kTopRight, {-36, -36}, {110, 110}), "", round)
                            .game_object();
    // Bars 18 wide centred at -15 and 15 cover -24 to -6 and 6 to 24, leaving a gap of 12.
    for (float x : {-15.0f, 15.0f}) {
        Panel& bar = b.panel(pause, "Bar", Box::at(Anchor::kCenter, {x, 0}, {18, 50}), kWhite, 6);
        // The bars lie on top of the button, so they must not catch the taps meant for it.
        bar.raycast_target = false;
        Shadow& sh = bar.game_object().add_component<Shadow>();
        sh.effect_color = {0.1f, 0.1f, 0.2f, 0.35f};
        sh.effect_distance = {0, -3};
    }

    // The chest panel: a title band, two choices and the animated open button.
    Panel& panel = b.panel(hud, "ChestPanel", Box::at(Anchor::kCenter, {0, -40}, {780, 470}), Color{1, 1, 1, 0.95f}, 48);
    GameObject& chest_obj = panel.game_object();
    Shadow& drop = chest_obj.add_component<Shadow>();
    drop.effect_color = {0.05f, 0.1f, 0.2f, 0.25f};
    drop.effect_distance = {0, -12};
    // 736 in a panel 780 wide leaves 22 on each side, the same as the offset from the top.
    Panel& band = b.panel(chest_obj, "Header", Box::at(Anchor::kTop, {0, -22}, {736, 96}), kPink, 40);
    LabelStyle title{54, kWhite};
    title.outline = Color::hex(0xB83160);
    b.label(band.game_object(), "Title", Box::fill(), "幸运宝箱", title);
    // Centred at -175 and 175 and 300 wide, the two choices leave 50 between them. Only this one
    // is handed back to the caller.
    d.select = &b.button(chest_obj, "Select", Box::at(Anchor::kCenter, {-175, 10}, {300, 104}), "选择");
    ButtonStyle chosen;
    chosen.face = Color::hex(0x5DBB63);
    b.button(chest_obj, "Selected", Box::at(Anchor::kCenter, {175, 10}, {300, 104}), "已选择", chosen);
    ButtonStyle open_style;
    open_style.face = kPink;
    open_style.radius = 60;
    open_style.caption.size = 56;
    d.open = &b.button(chest_obj, "OpenChest", Box::at(Anchor::kBottom, {0, 36}, {480, 120}), "打开宝箱", open_style);

    // The animator: a soft pulse that shifts pink to orange; "Open" pops it, and the pop
    // opens the chest at its peak.
    Color pink = kPink, orange = kOrange;
    // The first and last keys are equal in scale and colour, so the loop restarts without a jump.
    ClipPtr pulse = AnimationClip("Pulse")
                        .loop()
                        .length(1.2f)
                        .scale("", {{0, {1, 1, 1}}, {0.6f, {1.08f, 1.08f, 1}, Ease::kInOut}, {1.2f, {1, 1, 1}, Ease::kInOut}})
                        .color("", color_of<Panel>(), {{0, pink}, {0.6f, orange, Ease::kInOut}, {1.2f, pink, Ease::kInOut}})
                        .build();
    // The event shares its time, 0.15, with the key of the largest scale. Move one and the other
    // must follow, or the chest no longer opens at the peak.
    ClipPtr pop = AnimationClip("Pop")
                      .scale("", {{0, {1, 1, 1}}, {0.15f, {1.25f, 1.25f, 1}, Ease::kOut}, {0.45f, {1, 1, 1}, Ease::kOutBack}})
                      .event(0.15f, "Opened")
                      .build();
    // The names tie the parts together: "Open" is the trigger DemoChest::Open sets, and the states
    // are referred to by the names given here. The step after "Pop" is what brings the pulse back.
    ControllerPtr ctl = AnimatorController()
                            .state("Pulse", pulse)
                            .state("Pop", pop)
                            .any("Open", "Pop")
                            .after("Pop", "Pulse")
                            .build();
    Animator& anim = d.open->game_object().add_component<Animator>(ctl);
    // On unscaled time the button keeps moving even when the game's time is slowed or stopped.
    anim.set_update_mode(AnimatorUpdateMode::kUnscaledTime);
    DemoChest& chest = chest_obj.add_component<DemoChest>();
    // The references are filled before the handlers are bound, since both handlers use them. From
    // then on a click runs Open, the trigger starts the pop, and its event runs Opened, which
    // updates the coins.
    chest.anim.reset(&anim);
    chest.coins.reset(&coins);
    anim.on_event("Opened", Handler::bind<&DemoChest::Opened>(chest));
    d.open->on_click(Handler::bind<&DemoChest::Open>(chest));
    d.open_anim = &anim;
    d.chest = &chest;

    // The hold buttons, bottom corners.
    bool arrows = font && font->has_codepoint(0x25C0) && font->has_codepoint(0x25B6);
    // The bytes are the UTF-8 form of U+25C0, and those below of U+25B6, the two code points
    // looked up above. Both must be in the font, or both buttons fall back to ASCII, so the pair
    // always matches.
    d.left = &hold_button(b, hud, "Left", Anchor::kBottomLeft, {56, 56}, arrows ? "\xE2\x97\x80" : "<")
                  .add_component<HoldButton>();
    d.right = &hold_button(b, hud, "Right", Anchor::kBottomRight, {-56, 56}, arrows ? "\xE2\x96\xB6" : ">")
                   .add_component<HoldButton>();
    return d;
}

// A little road scene behind the HUD, so the picture reads as the game's.
inline void build_backdrop(World& w, RenderDevice& dev) {
    GameObject& cam = w.create("Main Camera");
    cam.set_tag("MainCamera");
    cam.add_component<Camera>();
    // From a height of 6, looking down 22 degrees, the middle of the view meets the road about 15
    // ahead, near z = 6.
    cam.transform().set_pose({0, 6, -9}, Quat::euler(22, 0, 0));
    w.create("Sun").add_component<Light>();
    auto put = [&](const char* name, const MeshData& m, Vec3 at) {
        GameObject& o = w.create(name);
        o.add_component<MeshRenderer>(dev.create_mesh(m), MaterialHandle{});
        o.transform().set_position(at);
    };
    // The grass lies 0.02 below the road so that the two surfaces do not flicker through each
    // other where they overlap.
    put("Grass", make_plane({120, 200}, Color::hex(0x6DBE45)), {0, -0.02f, 60});
    put("Road", make_plane({6.2f, 200}, Color::hex(0x3B3F4A)), {0, 0, 60});
    for (int i = 0; i < 12; ++i) put("Mark", make_box({0.15f, 0.02f, 1.6f}, Color::hex(0xF2F2F2)), {0, 0.01f, float(i) * 5.0f});
    const unsigned pastel[] = {0xF28B82, 0xFBBC04, 0xA7D1AB, 0xAECBFA, 0xD7AEFB};
    // Houses come in pairs, even numbers left and odd ones right, and the integer division gives
    // both the same distance. Number 7 stands on the right at z = 8 + 3 * 9 = 35, is 3 + 1 = 4
    // high and takes the third colour.
    for (int i = 0; i < 10; ++i) {
        float side = i % 2 ? 1.0f : -1.0f;
        put("House", make_bevel_box({4, 3.0f + float(i % 3), 4}, 0.2f, Color::hex(pastel[i % 5])),
            {side * 7.5f, 1.5f, 8.0f + float(i / 2) * 9.0f});
    }
    put("Car", make_bevel_box({1.6f, 1.0f, 3.0f}, 0.25f, Color::hex(0xFF5C8A)), {0, 0.6f, 1});
}

}  // namespace qv
