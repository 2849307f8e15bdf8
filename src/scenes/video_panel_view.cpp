// The video clip's card: sky, hills and a road in flat toy colours, three cars in the
// garage's paint, a row of coins and the game's name. Posed by VideoPanel, built once.
#include "scenes/video_panel_view.h"

#include "platform/audio/audio_source.h"
#include "platform/ui/ui_builder.h"
#include "scenes/sounds.h"
#include "services/video_panel.h"

namespace qv {

namespace {

// A side view of a toy car: body, cabin with a window, two wheels with hubs.
RectTransform& toy_car(UiBuilder& ui, GameObject& parent, const char* name, Color paint) {
    using namespace ui_color;
    RectTransform& car = ui.node(parent, name, Box::at(Anchor::kCenter, {-900, -235}, {260, 130}));
    GameObject& o = car.game_object();
    ui.panel(o, "Shadow", Box::at(Anchor::kBottom, {0, -8}, {250, 22}), Color::hex(0x000000, 0.22f), 11);
    ui.panel(o, "Cabin", Box::at(Anchor::kTop, {-14, -4}, {140, 70}), paint, 26);
    ui.panel(o, "Window", Box::at(Anchor::kTop, {-6, -16}, {104, 42}), Color::hex(0xBFE9FF), 16);
    ui.panel(o, "Body", Box::at(Anchor::kBottom, {0, 22}, {260, 64}), paint, 26);
    ui.panel(o, "Light", Box::at(Anchor::kBottomRight, {-6, 52}, {22, 16}), Color::hex(0xFFF3A0), 6);
    for (float x : {-72.0f, 72.0f}) {
        Panel& w = ui.panel(o, "Wheel", Box::at(Anchor::kBottom, {x, 0}, {62, 62}), kInk, 31);
        ui.panel(w.game_object(), "Hub", Box::at(Anchor::kCenter, {}, {26, 26}), Color::hex(0xD8DDE6), 13);
    }
    return car;
}

}  // namespace

VideoPanel& build_video_panel(World& w, GameObject& owner, const SoundSet* sounds) {
    using namespace ui_color;
    UiBuilder ui(w);
    Canvas& canvas = ui.canvas("VideoCanvas", 120);
    GameObject& root = canvas.game_object();
    root.transform().set_parent(&owner.transform());

    // The cover takes every tap, so nothing under the clip can be pressed while it plays.
    Panel& cover = ui.panel(root, "VideoPanel", Box::fill(), Color::hex(0x6EC6FF));
    GameObject& c = cover.game_object();
    ui.panel(c, "SkyLow", Box::at(Anchor::kBottom, {0, 300}, {1920, 400}), Color::hex(0xCDEBFF));
    ui.panel(c, "HillA", Box::at(Anchor::kBottomLeft, {-200, 250}, {1100, 500}), Color::hex(0x7FCB55), 250);
    ui.panel(c, "HillB", Box::at(Anchor::kBottomRight, {200, 230}, {1200, 460}), Color::hex(0x5DB347), 230);
    ui.panel(c, "Lawn", Box::at(Anchor::kBottom, {0, 0}, {1920, 420}), Color::hex(0x6DBE45));
    ui.panel(c, "Road", Box::at(Anchor::kBottom, {0, 110}, {1920, 260}), Color::hex(0x3B3F4A));
    for (int i = 0; i < 8; ++i)
        ui.panel(c, "Dash", Box::at(Anchor::kBottom, {-840.0f + 240.0f * float(i), 232}, {120, 14}),
                 Color::hex(0xF2F2F2), 7);
    ui.panel(c, "Kerb", Box::at(Anchor::kBottom, {0, 370}, {1920, 16}), kOrange);

    auto& panel = owner.add_component<VideoPanel>();
    panel.panel.reset(&c);

    // The coins float over the road's far edge.
    for (int i = 0; i < VideoPanel::kCoins; ++i) {
        Panel& coin = ui.panel(c, "Coin", Box::at(Anchor::kCenter, {-500.0f + 200.0f * float(i), 40}, {70, 70}),
                               kCoinGold, 35);
        ui.panel(coin.game_object(), "Face", Box::fill(12), Color::hex(0xFFE082), 23);
        panel.coins[size_t(i)].reset(&rect_of(coin));
    }
    const Color paints[VideoPanel::kCars] = {Color::hex(0xFF5C5C), Color::hex(0x3D8BFF), Color::hex(0xFFC53D)};
    for (int i = VideoPanel::kCars - 1; i >= 0; --i)  // the first car drawn last, in front
        panel.cars[size_t(i)].reset(&toy_car(ui, c, "Car", paints[i]));

    LabelStyle big;
    big.size = 150;
    big.color = kCoinGold;
    big.outline = kInk;
    big.outline_width = 8;
    big.shadow = Color::hex(0x000000, 0.3f);
    big.shadow_offset = {0, -10};
    Text& title = ui.label(c, "Title", Box::at(Anchor::kTop, {0, -170}, {1400, 200}), "QUORVEL", big);
    panel.title.reset(&rect_of(title));
    LabelStyle line;
    line.size = 56;
    line.outline = kInk;
    line.outline_width = 4;
    ui.label(c, "Tagline", Box::at(Anchor::kTop, {0, -360}, {1500, 90}), "开车 · 躲车 · 收金币！", line);
    LabelStyle hint = line;
    hint.size = 40;
    ui.label(c, "Hint", Box::at(Anchor::kBottom, {0, 36}, {1500, 60}), "看完整段视频即可领取奖励", hint);

    // Seconds left in a round badge at the top right; the close button at the top left.
    Panel& badge = ui.panel(c, "CountdownBadge", Box::at(Anchor::kTopRight, {-40, -40}, {120, 120}), kInk, 60);
    LabelStyle num;
    num.size = 72;
    num.color = kWhite;
    Text& count = ui.label(badge.game_object(), "Countdown", Box::fill(), "5", num);
    panel.countdown.reset(&count);
    ButtonStyle close;
    close.face = Color::hex(0x1B2230, 0.8f);
    close.radius = 40;
    close.caption.size = 44;
    Button& x = ui.button(c, "VideoClose", Box::at(Anchor::kTopLeft, {40, -40}, {220, 90}), "× 关闭", close);
    x.on_click(Handler::bind<&VideoPanel::Close>(panel));

    if (sounds) {
        panel.source.reset(&owner.add_component<AudioSource>());
        panel.jingle = sounds->find("videoJingle");
    }
    c.set_active(false);
    return panel;
}

}  // namespace qv
