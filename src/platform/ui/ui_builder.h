// Building interfaces in scene code: canvases, panels, labels, buttons, sliders and raw
// images in a few readable lines, with the house look (rounded panels, outlined numbers,
// the accent colours). Set-up time only.
#pragma once

#include <string_view>

#include "platform/core/world.h"
#include "platform/ui/canvas.h"
#include "platform/ui/button.h"
#include "platform/ui/graphic.h"
#include "platform/ui/outline.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"

namespace qv {

// The interface palette.
namespace ui_color {
inline constexpr Color kCoinGold = Color::hex(0xFFC53D);
inline constexpr Color kOrange = Color::hex(0xFFB300);
inline constexpr Color kPink = Color::hex(0xFF5C8A);
inline constexpr Color kInk = Color::hex(0x1B2230);          // outlines, dark panels
inline constexpr Color kPanel = Color::hex(0x1B2230, 0.72f);  // see-through HUD panels
inline constexpr Color kWhite{1, 1, 1, 1};
}  // namespace ui_color

// Where a widget sits: at an anchor of its parent (pos from that point to the same point
// of the widget, y up), or stretched over it with margins. Either way it scales about
// its centre, so held buttons grow and pressed ones squash in place.
struct Box {
    Anchor anchor = Anchor::kCenter;
    Vec2 pos{};
    Vec2 size{100, 100};
    bool stretch = false;
    float left = 0, bottom = 0, right = 0, top = 0;  // margins, when stretched

    static Box at(Anchor a, Vec2 pos, Vec2 size) { return {a, pos, size}; }
    static Box fill(float margin = 0) { return {Anchor::kCenter, {}, {}, true, margin, margin, margin, margin}; }
    void apply(RectTransform& rt) const;
};

struct LabelStyle {
    float size = 40;
    Color color = ui_color::kWhite;
    TextAlign align = TextAlign::kMiddleCenter;
    bool wrap = false;
    Color outline{0, 0, 0, 0};  // alpha 0: none
    float outline_width = 3;
    Color shadow{0, 0, 0, 0};
    Vec2 shadow_offset{0, -4};
};

struct ButtonStyle {
    Color face = ui_color::kOrange;
    float radius = 28;
    LabelStyle caption{44, ui_color::kWhite, TextAlign::kMiddleCenter, false, ui_color::kInk, 3};
    Color shadow{0, 0, 0, 0.25f};  // a drop under the face
    float pressed_scale = 0.92f;
};

struct SliderStyle {
    Color back = ui_color::kPanel;
    Color fill = ui_color::kPink;
    float padding = 6;
};

// The rectangle of a widget's object (set-up time: it searches the object's components).
inline RectTransform& rect_of(const Component& c) { return *c.game_object().get_component<RectTransform>(); }

class UiBuilder {
public:
    explicit UiBuilder(World& world) : world_(world) {}

    // A screen-space canvas on a new root object.
    Canvas& canvas(std::string_view name, int sort_order = 0);
    // A plain rectangle to hang widgets on.
    RectTransform& node(GameObject& parent, std::string_view name, const Box& box);
    Panel& panel(GameObject& parent, std::string_view name, const Box& box, Color color, float radius = 0);
    Text& label(GameObject& parent, std::string_view name, const Box& box, std::string_view text,
                const LabelStyle& style = {});
    // A rounded face with a caption child named "Text".
    Button& button(GameObject& parent, std::string_view name, const Box& box, std::string_view caption,
                   const ButtonStyle& style = {});
    // A rounded bar with a "Fill" child spanning the value.
    Slider& slider(GameObject& parent, std::string_view name, const Box& box, float min_value, float max_value,
                   float value, const SliderStyle& style = {});
    RawImage& raw_image(GameObject& parent, std::string_view name, const Box& box, TextureHandle texture = {});

private:
    World& world_;
};

}  // namespace qv
