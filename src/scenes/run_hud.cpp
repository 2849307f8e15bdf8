// The run's HUD on a 1920 x 1080 canvas: distance and best at the top left, coins at the
// top, pause and camera at the top right, the craze meter down the right, the hold
// buttons at the bottom corners, the power button between them; the pause menu and the
// game-over screen are panels the HUD's animator brings in. Objects are named after the
// UIManager members that hold them, so scripts can press them by name.
#include "scenes/run_hud.h"

#include "hud/ui_manager.h"
#include "platform/anim/animator.h"
#include "platform/anim/animator_controller.h"
#include "platform/ui/ui_builder.h"
#include "run/touch_controls.h"
#include "services/share_image.h"
#include "platform/ui/graphic.h"
#include "scenes/key_shortcut.h"
#include "scenes/sounds.h"

namespace qv {

namespace {

using namespace ui_color;

// The outline and shadow keep the text readable over the moving scene, whatever is behind it.
LabelStyle big_number(float size, Color c = kWhite) {
    LabelStyle s;
    s.size = size;
    s.color = c;
    s.outline = kInk;
    s.outline_width = 4;
    s.shadow = Color{0, 0, 0, 0.35f};
    return s;
}

// Makes a button that is read while held down: it gets a TouchControls component and no click
// handler. The alpha of the given face is ignored and replaced by 0.82. The caller fetches the
// TouchControls from the returned button.
Button& hold_button(UiBuilder& ui, GameObject& parent, const char* name, const Box& box, const char* caption,
                    Color face, float caption_size) {
    ButtonStyle st;
    st.face = Color{face.r, face.g, face.b, 0.82f};
    st.radius = 60;
    st.caption = big_number(caption_size);
    st.pressed_scale = 1.0f;  // hold buttons grow instead
    Button& b = ui.button(parent, name, box, caption, st);
    b.game_object().add_component<TouchControls>();
    b.navigable = false;
    return b;
}

// Run is the resting state. The short effects start from it and drop back to it, while Pause and
// GameOver can interrupt from anywhere. Clip paths are relative to the HUD's root and must match
// the object names given in build_run_hud, so a rename there has to be repeated here.
ControllerPtr hud_controller() {
    // A quick swell: up to the given scale at 0.12 s and back to 1 at 0.3 s, so the object ends at
    // its normal size.
    auto pop = [](const char* path, float to = 1.25f) {
        return AnimationClip("pulse")
            .scale(path, {{0, {1, 1, 1}}, {0.12f, {to, to, to}, Ease::kOut}, {0.3f, {1, 1, 1}, Ease::kInOut}})
            .build();
    };
    // Entering Run is what closes the pause panel after UnPause. It only touches the two panels,
    // so stars and the power button keep the state their own clips left them in.
    ClipPtr run = AnimationClip("Run")
                      .active("PausePanel", {{0, false}})
                      .active("GameOverPanel", {{0, false}})
                      .build();
    ClipPtr paused = AnimationClip("Paused")
                         .active("PausePanel", {{0, true}})
                         .scale("PausePanel", {{0, {0.7f, 0.7f, 1}}, {0.25f, {1, 1, 1}, Ease::kOutBack}})
                         .alpha("PausePanel", color_of<Panel>(), {{0, 0}, {0.2f, 0.85f}})
                         .build();
    // GameOver can arrive while paused, so the pause panel is hidden here too. The score card is
    // also held back, so the title drops in from 700 above on its own and the card waits for
    // ScoreIn.
    ClipPtr over = AnimationClip("Over")
                       .active("Controls", {{0, false}})
                       .active("TopRight", {{0, false}})
                       .active("PausePanel", {{0, false}})
                       .active("GameOverPanel", {{0, true}})
                       .active("GameOverPanel/Score", {{0, false}})
                       .position("GameOverPanel", {{0, {0, 700, 0}}, {0.45f, {0, 0, 0}, Ease::kOutBack}})
                       .build();
    // The sound event comes just before the pop settles at 0.35 s. Its name has to match the
    // on_event call at the end of build_run_hud.
    ClipPtr score = AnimationClip("Score")
                        .active("GameOverPanel/Score", {{0, true}})
                        .scale("GameOverPanel/Score", {{0, {0.2f, 0.2f, 1}}, {0.35f, {1, 1, 1}, Ease::kOutBack}})
                        .event(0.3f, "PopoSound")
                        .build();
    ClipPtr crazy = AnimationClip("GoCrazy")
                        .scale("crazySlider", {{0, {1, 1, 1}}, {0.2f, {1.3f, 1.3f, 1}}, {0.6f, {1, 1, 1}}})
                        .color("crazySlider/Fill Area/Fill", color_of<Panel>(),
                               {{0, kPink}, {0.2f, kOrange}, {0.4f, kPink}, {0.6f, kOrange}})
                        .build();
    // The index becomes part of the path, so star(2) drives "Stars/Star2". No clip here switches a
    // star off again; once earned it stays lit.
    auto star = [](int i) {
        std::string path = "Stars/Star" + std::to_string(i);
        return AnimationClip("Star")
            .active(path, {{0, true}})
            .scale(path, {{0, {0, 0, 1}}, {0.25f, {1.4f, 1.4f, 1}, Ease::kOut}, {0.45f, {1, 1, 1}}})
            .build();
    };
    // The button takes presses once it has popped up: the event raises powerReady.
    ClipPtr pow_in = AnimationClip("PowIn")
                         .active("Controls/powerButton", {{0, true}})
                         .scale("Controls/powerButton", {{0, {0, 0, 1}}, {0.3f, {1, 1, 1}, Ease::kOutBack}})
                         .event(0.3f, "PowerShown")
                         .build();
    // The object is switched off only at 0.2 s, when its scale has reached 0; doing it at time 0
    // would make the button vanish without the shrink.
    ClipPtr pow_out = AnimationClip("PowOut")
                          .scale("Controls/powerButton", {{0, {1, 1, 1}}, {0.2f, {0, 0, 1}, Ease::kIn}})
                          .active("Controls/powerButton", {{0.2f, false}})
                          .build();
    AnimatorController c;
    // The power states carry an S because the triggers that lead to them are called PowIn and
    // PowOut; the stars use one name for both trigger and state.
    c.state("Run", run)
        .state("Paused", paused)
        .state("Over", over)
        .state("Score", score)
        .state("CoinPulse", pop("crazySlider", 1.12f))
        .state("Crazy", crazy)
        .state("Star1", star(1))
        .state("Star2", star(2))
        .state("Star3", star(3))
        .state("PowInS", pow_in)
        .state("PowOutS", pow_out);
    // These return to Run when their clip ends. Paused, Over and Score are left out on purpose of
    // staying put: their panels must remain until a trigger moves them on.
    for (const char* s : {"CoinPulse", "Crazy", "Star1", "Star2", "Star3", "PowInS", "PowOutS"}) c.after(s, "Run");
    // The effects can only be entered from Run, so none of them starts over the pause menu or the
    // game-over screen. The score card likewise needs Over first.
    c.on("Run", "Coin", "CoinPulse")
        .on("Run", "GoCrazy", "Crazy")
        .on("Run", "Star1", "Star1")
        .on("Run", "Star2", "Star2")
        .on("Run", "Star3", "Star3")
        .on("Run", "PowIn", "PowInS")
        .on("Run", "PowOut", "PowOutS")
        .any("Pause", "Paused", false)
        .on("Paused", "UnPause", "Run")
        .any("GameOver", "Over", false)
        .on("Over", "ScoreIn", "Score");
    return c.build();
}

}  // namespace

// Builds the whole tree, filling UIManager's fields as it goes, then adds the animator that moves
// it. What the caller still has to reach, such as the camera button, comes back in RunHud.
RunHud build_run_hud(World& w, const SoundSet& sounds) {
    UiBuilder ui(w);
    Canvas& canvas = ui.canvas("HUD", 10);
    GameObject& root = canvas.game_object();
    auto& hud = root.add_component<UIManager>();
    hud.ScoreInSound = sounds.find("scoreIn");

    // [SECTION] Counters
    // On a narrow canvas (a window held upright) the coins go under the distance and the
    // corners move out to the edges, so the top row does not overlap.
    RectTransform& top_left_rt = ui.node(root, "TopLeft", Box::at(Anchor::kTopLeft, {40, -30}, {620, 200}));
    top_left_rt.place_when_narrow(Anchor::kTopLeft, {-20, 0});
    GameObject& top_left = top_left_rt.game_object();
    ui.panel(top_left, "Back", Box::fill(), kPanel, 36);
    hud.distanceText = &ui.label(top_left, "distanceText", Box::at(Anchor::kTop, {0, -16}, {580, 110}), "0 km",
                                 big_number(96));
    LabelStyle best_style = big_number(44, kOrange);
    hud.bestScore = &ui.label(top_left, "bestScore", Box::at(Anchor::kBottom, {0, 14}, {580, 60}), "新纪录：1 KM",
                              best_style);

    RectTransform& coins_rt = ui.node(root, "Coins", Box::at(Anchor::kTop, {0, -30}, {360, 120}));
    // TopLeft is 200 tall and moves to the very top when narrow, so -220 leaves a gap of 20 below
    // it.
    coins_rt.place_when_narrow(Anchor::kTopLeft, {200, -220});
    GameObject& coins = coins_rt.game_object();
    ui.panel(coins, "Back", Box::fill(), kPanel, 60);
    // A radius of 42 is half of 84, which turns the panel into a disc. The mark below uses the
    // same box so it lies on top of the coin.
    ui.panel(coins, "CoinIcon", Box::at(Anchor::kLeft, {24, 0}, {84, 84}), kCoinGold, 42);
    ui.label(coins, "CoinMark", Box::at(Anchor::kLeft, {24, 0}, {84, 84}), "币", big_number(48, Color::hex(0x8A5A00)));
    hud.coinsText = &ui.label(coins, "coinsText", Box::at(Anchor::kRight, {-30, 0}, {220, 110}), "0",
                              big_number(84, kCoinGold));

    RectTransform& top_right_rt = ui.node(root, "TopRight", Box::at(Anchor::kTopRight, {-40, -30}, {420, 130}));
    top_right_rt.place_when_narrow(Anchor::kTopRight, {20, 0});
    GameObject& top_right = top_right_rt.game_object();
    ButtonStyle round;
    round.face = kPanel;
    round.radius = 60;
    round.caption = big_number(46);
    Button& pause = ui.button(top_right, "pause", Box::at(Anchor::kRight, {0, 0}, {190, 120}), "暂停", round);
    pause.on_click(Handler::bind<&UIManager::Pause>(hud));
    // No click handler is attached here; the button goes out through RunHud::cam_button for the
    // caller to connect.
    Button& cam = ui.button(top_right, "camButton", Box::at(Anchor::kLeft, {0, 0}, {200, 120}), "视角", round);

    SliderStyle meter;
    meter.fill = kPink;
    // Sits directly under the root because the CoinPulse and GoCrazy clips look for it by that
    // path.
    hud.crazySlider = &ui.slider(root, "crazySlider", Box::at(Anchor::kRight, {-70, 150}, {70, 400}), 0, 100, 0, meter);
    GameObject& crazy_tag = ui.node(root, "CrazyLabel", Box::at(Anchor::kRight, {-40, -110}, {150, 86})).game_object();
    ui.panel(crazy_tag, "Back", Box::fill(), kPanel, 30);
    ui.label(crazy_tag, "Text", Box::fill(), "疯狂", big_number(62, kPink));

    GameObject& stars = ui.node(root, "Stars", Box::at(Anchor::kTop, {0, -170}, {330, 100})).game_object();
    // Counts from 1 to match the names in the star clips. Each star is 100 wide and starts 115
    // after the last, so the third ends at 330, the width of the node.
    for (int i = 1; i <= 3; ++i) {
        Text& s = ui.label(stars, "Star" + std::to_string(i), Box::at(Anchor::kLeft, {float(i - 1) * 115, 0}, {100, 100}),
                           "★", big_number(88, kOrange));
        s.game_object().set_active(false);
    }
    // The panel's colour has an alpha of 0, so only the caption under it is visible.
    GameObject& heli = ui.panel(root, "heliFrame", Box::at(Anchor::kTopRight, {-40, -170}, {560, 340}), Color{1, 1, 1, 0.0f}, 24)
                           .game_object();
    ui.label(heli, "HeliTitle", Box::at(Anchor::kBottom, {0, -50}, {560, 60}), "直升机来了！", big_number(44, kPink));
    heli.set_active(false);
    hud.heliFrame = &heli;

    // [SECTION] Driving controls
    GameObject& controls = ui.node(root, "Controls", Box::fill()).game_object();
    Button& left = hold_button(ui, controls, "left", Box::at(Anchor::kBottomLeft, {40, 40}, {270, 270}), "◀",
                               Color::hex(0x4361EE), 150);
    Button& right = hold_button(ui, controls, "right", Box::at(Anchor::kBottomLeft, {350, 40}, {270, 270}), "▶",
                                Color::hex(0x4361EE), 150);
    Button& run = hold_button(ui, controls, "run", Box::at(Anchor::kBottomRight, {-40, 40}, {330, 330}), "油门",
                              Color::hex(0x2EC4B6), 96);
    // hold_button has already added these components, so the lookups find them.
    hud.left = left.game_object().get_component<TouchControls>();
    hud.right = right.game_object().get_component<TouchControls>();
    hud.run = run.game_object().get_component<TouchControls>();
    // On its own dark panel: over light buildings the white number washed out.
    GameObject& speed_back = ui.panel(controls, "SpeedBack", Box::at(Anchor::kBottomRight, {-40, 390}, {430, 110}),
                                      kPanel, 40)
                                 .game_object();
    LabelStyle speed_style = big_number(72);
    speed_style.outline = Color::hex(0x808080);
    hud.speedText = &ui.label(speed_back, "speedText", Box::fill(), "0 km/h", speed_style);

    // Until the first press of the throttle in a run, a pulsing hint by its button.
    GameObject& hint = ui.node(controls, "throttleHint", Box::at(Anchor::kBottomRight, {-20, 520}, {520, 120})).game_object();
    ui.panel(hint, "Back", Box::fill(), Color::hex(0xFF5C8A, 0.92f), 56);
    ui.label(hint, "Text", Box::fill(), "按住油门  或 ↑ 键", big_number(54));
    hud.throttleHint = &hint;

    ButtonStyle power_style;
    power_style.face = kOrange;
    power_style.radius = 80;
    power_style.caption = big_number(52);
    // The caption is empty because the five power labels below are stacked inside the button, each
    // hidden until it is switched on.
    Button& power = ui.button(controls, "powerButton", Box::at(Anchor::kBottom, {0, 50}, {300, 170}), "", power_style);
    power.on_click(Handler::bind<&UIManager::UsePower>(hud));
    // Space on a keyboard, only while the button is up (its object runs the key).
    power.game_object().add_component<KeyShortcut>(Key::kSpace, Handler::bind<&UIManager::UsePower>(hud));
    // These three arrays run in step: entry i gives the caption, the UIManager field and the
    // object name of one power. Reordering one without the others would show the wrong caption for
    // a power.
    const char* icons[] = {"跳跃", "加速", "飞行", "导弹", "磁铁"};
    Ref<GameObject>* slots[] = {&hud.pJump, &hud.pNos, &hud.pFly, &hud.pShoot, &hud.pCoin};
    const char* names[] = {"pJump", "pNos", "pFly", "pShoot", "pCoin"};
    for (int i = 0; i < 5; ++i) {
        Text& t = ui.label(power.game_object(), names[i], Box::fill(), icons[i], big_number(60));
        t.game_object().set_active(false);
        *slots[i] = &t.game_object();
    }
    // Starts hidden; the PowIn clip is what switches it on.
    power.game_object().set_active(false);

    // [SECTION] Pause menu
    Panel& pause_panel = ui.panel(root, "PausePanel", Box::at(Anchor::kCenter, {0, 0}, {760, 620}), kPanel, 48);
    GameObject& pp = pause_panel.game_object();
    ui.label(pp, "Title", Box::at(Anchor::kTop, {0, -40}, {700, 120}), "暂停", big_number(96, kOrange));
    // Green with a dark outline: white on the orange default was hard to read.
    ButtonStyle go_on;
    go_on.face = Color::hex(0x2EC4B6);
    go_on.caption = big_number(64);
    Button& resume = ui.button(pp, "playbutton", Box::at(Anchor::kCenter, {0, 30}, {480, 130}), "继续", go_on);
    resume.on_click(Handler::bind<&UIManager::Continue>(hud));
    ButtonStyle pink;
    pink.face = kPink;
    // The centres are 250 apart and the buttons 230 wide, leaving 20 between them.
    ui.button(pp, "restart", Box::at(Anchor::kCenter, {-125, -140}, {230, 120}), "重来", pink)
        .on_click(Handler::bind<&UIManager::Restart>(hud));
    ui.button(pp, "menu", Box::at(Anchor::kCenter, {125, -140}, {230, 120}), "菜单", pink)
        .on_click(Handler::bind<&UIManager::BackToMenu>(hud));
    hud.playbutton = &resume.game_object();
    pp.set_active(false);

    // [SECTION] Game over
    GameObject& over = ui.node(root, "GameOverPanel", Box::fill()).game_object();
    ui.panel(over, "Dim", Box::fill(), Color::hex(0x1B2230, 0.45f));
    GameObject& rays = ui.node(over, "rays", Box::at(Anchor::kCenter, {0, 120}, {900, 900})).game_object();
    // Each beam runs through the centre and so makes two opposite rays; six of them turned by 30
    // degrees (0 to 150) give twelve evenly spaced rays.
    for (int i = 0; i < 6; ++i) {
        RectTransform& ray = ui.node(rays, "Ray", Box::at(Anchor::kCenter, {0, 0}, {110, 900}));
        ray.transform().set_local_rotation(Quat::euler(0, 0, float(i) * 30));
        ui.panel(ray.game_object(), "Beam", Box::fill(), Color::hex(0xFFE58A, 0.25f), 50);
    }
    hud.rays = &rays;
    ui.label(over, "Title", Box::at(Anchor::kTop, {0, -60}, {1200, 140}), "撞车啦！", big_number(120, kOrange));
    // A node of its own so the Score clip can bring it in later. The dimming, the title and the
    // bottom buttons lie outside it and arrive with the panel.
    GameObject& score = ui.node(over, "Score", Box::at(Anchor::kCenter, {0, 90}, {900, 460})).game_object();
    ui.panel(score, "Card", Box::fill(), kPanel, 48);
    ui.label(score, "DistLabel", Box::at(Anchor::kTopLeft, {50, -40}, {340, 100}), "距离", big_number(60));
    hud.tDist = &ui.label(score, "tDist", Box::at(Anchor::kTopRight, {-50, -40}, {460, 110}), "0", big_number(90, kOrange));
    ui.label(score, "CoinLabel", Box::at(Anchor::kTopLeft, {50, -170}, {340, 100}), "金币", big_number(60));
    hud.tCoins = &ui.label(score, "tCoins", Box::at(Anchor::kTopRight, {-50, -170}, {460, 110}), "0",
                           big_number(90, kCoinGold));
    // A ribbon on the card's top right corner, clear of the title.
    Text& new_best = ui.label(score, "newBest", Box::at(Anchor::kTopRight, {120, 60}, {420, 110}), "新纪录！",
                              big_number(80, kPink));
    // Hidden by default and returned as RunHud::newBest, since the animator has no clip for it.
    new_best.game_object().set_active(false);
    ButtonStyle gold;
    gold.face = kCoinGold;
    gold.caption = big_number(48);
    Button& doubler = ui.button(score, "coin2xButton", Box::at(Anchor::kBottom, {0, 40}, {520, 120}), "双倍金币", gold);
    doubler.on_click(Handler::bind<&UIManager::GetDoubleCoins>(hud));
    hud.coin2xButton = &doubler.game_object();
    Button& again = ui.button(over, "restartButton", Box::at(Anchor::kBottom, {-300, 70}, {420, 140}), "再来一次");
    again.on_click(Handler::bind<&UIManager::Restart>(hud));
    hud.restartButton = &again.game_object();
    ui.button(over, "menuButton", Box::at(Anchor::kBottom, {300, 70}, {420, 140}), "菜单", pink)
        .on_click(Handler::bind<&UIManager::BackToMenu>(hud));
    // The share picture: a white card until the screenshot comes in, then the run's last
    // frame, with the 分享 button under it.
    RectTransform& share_rt = ui.node(over, "shareImage", Box::at(Anchor::kBottomRight, {-60, 260}, {420, 300}));
    share_rt.place_when_narrow(Anchor::kBottomRight, {0, 150});  // clear of the buttons
    GameObject& share = share_rt.game_object();
    // The negative margin makes the frame 12 larger than the picture on each side, which shows as
    // a white border.
    ui.panel(share, "Frame", Box::fill(-12), kWhite, 24);
    RawImage& picture = ui.raw_image(share, "Picture", Box::fill());
    // With an alpha of 0 the empty image draws nothing of its own before there is a screenshot to
    // show.
    picture.set_color(Color{1, 1, 1, 0});
    ui.panel(picture.game_object(), "Placeholder", Box::fill(), Color::hex(0xE9EEF5), 16);
    ButtonStyle share_style;
    share_style.face = Color::hex(0x4361EE);
    share_style.caption = big_number(52);
    Button& share_button = ui.button(share, "shareButton", Box::at(Anchor::kBottom, {0, -110}, {300, 96}), "分享", share_style);
    // Placed on the HUD's root, not on the share card, because the whole game-over panel is
    // inactive during the run and the root is not.
    auto& sharer = root.add_component<ShareImage>();
    sharer.image = &picture;
    share_button.on_click(Handler::bind<&ShareImage::ShareScreenShot>(sharer));
    over.set_active(false);

    // Added after the tree is complete, so each path named in the clips already has its object.
    // The two events link clip times back to UIManager: PopoSound fires from Score, PowerShown
    // from PowIn.
    auto& anim = root.add_component<Animator>(hud_controller());
    anim.on_event("PopoSound", Handler::bind<&UIManager::PopoSound>(hud));
    anim.on_event("PowerShown", Handler::bind<&UIManager::PowerShown>(hud));

    RunHud out;
    out.doubler = &doubler.game_object();
    out.newBest = &new_best.game_object();
    out.shareImage = &share;
    out.cam_button = &cam;
    return out;
}

}  // namespace qv
