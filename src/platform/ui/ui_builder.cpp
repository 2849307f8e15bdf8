// Widget recipes.
#include "platform/ui/ui_builder.h"

namespace qv {

// Builds widgets as game objects with their components already set up. Each recipe starts from
// node(), which creates the object under its parent and places its rectangle from a Box; panel()
// adds a face to that, and buttons and sliders are panels with further components and children.
// The world creates the objects, and callers get references to adjust afterwards.
void Box::apply(RectTransform& rt) const {
    if (stretch) {
        rt.stretch(left, bottom, right, top);
        return;
    }
    rt.place(anchor, pos, size);
    Vec2 pt = anchor_point(anchor);
    rt.pivot = {0.5f, 0.5f};
    // Centring the pivot would shift the widget, so the position moves by the matching part of its
    // size: 100 by 40 at (10, 10) from an anchor point of (0, 0) becomes (60, 30).
    rt.set_anchored_position({pos.x + (0.5f - pt.x) * size.x, pos.y + (0.5f - pt.y) * size.y});
}

Canvas& UiBuilder::canvas(std::string_view name, int sort_order) {
    GameObject& o = world_.create(name);
    o.add_component<RectTransform>();
    Canvas& c = o.add_component<Canvas>();
    // The UI system sorts its canvases at each layout, so an order set after the component is
    // added still counts.
    c.sort_order = sort_order;
    return c;
}

RectTransform& UiBuilder::node(GameObject& parent, std::string_view name, const Box& box) {
    GameObject& o = world_.create(name, &parent.transform());
    RectTransform& rt = o.add_component<RectTransform>();
    box.apply(rt);
    return rt;
}

Panel& UiBuilder::panel(GameObject& parent, std::string_view name, const Box& box, Color color, float radius) {
    RectTransform& rt = node(parent, name, box);
    Panel& p = rt.game_object().add_component<Panel>();
    p.set_color(color);
    p.corner_radius = radius;
    return p;
}

Text& UiBuilder::label(GameObject& parent, std::string_view name, const Box& box, std::string_view text,
                       const LabelStyle& s) {
    RectTransform& rt = node(parent, name, box);
    GameObject& o = rt.game_object();
    Text& t = o.add_component<Text>();
    t.set_text(text);
    t.set_color(s.color);
    t.font_size = s.size;
    t.alignment = s.align;
    t.wrap = s.wrap;
    t.raycast_target = false;  // labels never take pointers from the controls they sit on
    if (s.shadow.a > 0) {
        Shadow& sh = o.add_component<Shadow>();
        sh.effect_color = s.shadow;
        sh.effect_distance = s.shadow_offset;
    }
    if (s.outline.a > 0) {
        Outline& ol = o.add_component<Outline>();
        ol.effect_color = s.outline;
        ol.effect_distance = {s.outline_width, s.outline_width};
    }
    return t;
}

Button& UiBuilder::button(GameObject& parent, std::string_view name, const Box& box, std::string_view caption,
                          const ButtonStyle& s) {
    Panel& face = panel(parent, name, box, s.face, s.radius);
    GameObject& o = face.game_object();
    if (s.shadow.a > 0) {
        Shadow& sh = o.add_component<Shadow>();
        sh.effect_color = s.shadow;
        sh.effect_distance = {0, -6};
    }
    Button& b = o.add_component<Button>();
    b.pressed_scale = s.pressed_scale;
    // The UI dump reports a label named "Text" under its parent's name, so renaming the caption
    // would change the button's entry there.
    if (!caption.empty()) label(o, "Text", Box::fill(8), caption, s.caption);
    return b;
}

Slider& UiBuilder::slider(GameObject& parent, std::string_view name, const Box& box, float min_value,
                          float max_value, float value, const SliderStyle& s) {
    // A stretched box takes its height from the parent, so its size cannot give a radius and 0 is
    // used.
    float h = box.stretch ? 0 : box.size.y;
    Panel& back = panel(parent, name, box, s.back, h * 0.5f);
    back.raycast_target = false;
    GameObject& o = back.game_object();
    // The fill's anchors are shares of its parent, so this inset area is what keeps a full bar
    // within the padding.
    RectTransform& area = node(o, "Fill Area", Box::fill(s.padding));
    // The inner radius shrinks by the padding to keep the curves parallel: a bar 40 high with
    // padding 6 has radii 20 and 14.
    Panel& fill = panel(area.game_object(), "Fill", Box::fill(), s.fill, std::max(0.0f, h * 0.5f - s.padding));
    fill.raycast_target = false;
    Slider& sl = o.add_component<Slider>();
    // Bound before the calls below so that they already move the fill.
    sl.fill.reset(fill.game_object().get_component<RectTransform>());
    // The range goes first because set_value() clamps: 50 set under the default range of 0 to 1
    // would be stored as 1.
    sl.set_range(min_value, max_value);
    sl.set_value(value);
    return sl;
}

RawImage& UiBuilder::raw_image(GameObject& parent, std::string_view name, const Box& box, TextureHandle texture) {
    RectTransform& rt = node(parent, name, box);
    RawImage& r = rt.game_object().add_component<RawImage>();
    r.texture = texture;
    return r;
}

}  // namespace qv
