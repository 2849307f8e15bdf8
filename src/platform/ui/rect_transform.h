// RectTransform: a widget's rectangle inside its parent's (anchors, pivot, size, offset),
// and the canvas scale maths. Canvas units are reference pixels, y up, origin bottom-left.
// The anchored position lives in the Transform's local position, so animations move it.
#pragma once

#include "platform/core/game_object.h"
#include "platform/render/render_types.h"

namespace qv {

enum class Anchor : uint8_t {
    kTopLeft, kTop, kTopRight,
    kLeft, kCenter, kRight,
    kBottomLeft, kBottom, kBottomRight,
};
// The point of a unit square an anchor names: (0, 1) top left ... (1, 0) bottom right.
Vec2 anchor_point(Anchor a);

// The rectangle of a child in its parent's rectangle, in the parent's units.
Rect layout_rect(const Rect& parent, Vec2 anchor_min, Vec2 anchor_max, Vec2 pivot, Vec2 anchored_position,
                 Vec2 size_delta);

enum class ScaleMode : uint8_t {
    kExpand,              // the reference fits inside: the canvas grows along the longer side
    kShrink,              // the reference covers the screen
    kMatchWidthOrHeight,  // a blend by `match` (0 width .. 1 height), in log space
    kConstantPixelSize,   // one canvas unit is one pixel
};
// Pixels per canvas unit for a screen of that size.
float canvas_scale_factor(Vec2 screen, Vec2 reference, ScaleMode mode, float match);

class RectTransform : public Behaviour {
public:
    Vec2 anchor_min{0.5f, 0.5f};
    Vec2 anchor_max{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 size_delta{100, 100};  // size beyond the anchors' span
    bool clip_children = false;  // children draw and take pointers only inside this rectangle
    // Where it goes on a canvas narrower than the canvas's `narrow_width` (a phone held
    // upright): other anchors, and a step added to the anchored position, so whatever
    // animates that position still moves it. place_when_narrow keeps the pivot.
    struct Narrow {
        bool on = false;
        Vec2 anchor_min{0.5f, 0.5f}, anchor_max{0.5f, 0.5f}, pivot{0.5f, 0.5f};
        Vec2 step{};
    } narrow;
    void place_when_narrow(Anchor a, Vec2 step);

    Vec2 anchored_position() const;
    void set_anchored_position(Vec2 p);
    // Anchors and pivot at one point of the parent, `pos` from it, `size` big.
    void place(Anchor a, Vec2 pos, Vec2 size);
    // Stretched over the parent, inset by the margins.
    void stretch(float left = 0, float bottom = 0, float right = 0, float top = 0);
    Rect local_rect(const Rect& parent) const {
        return layout_rect(parent, anchor_min, anchor_max, pivot, anchored_position(), size_delta);
    }
    Rect local_rect(const Rect& parent, bool narrow_canvas) const {
        if (!narrow_canvas || !narrow.on) return local_rect(parent);
        return layout_rect(parent, narrow.anchor_min, narrow.anchor_max, narrow.pivot, anchored_position() + narrow.step,
                           size_delta);
    }
    const Vec2& layout_pivot(bool narrow_canvas) const { return narrow_canvas && narrow.on ? narrow.pivot : pivot; }

    // Results of the last layout, in window pixels from the bottom left.
    Rect screen_rect() const { return screen_; }
    Vec2 screen_center() const { return {screen_.x + screen_.w * 0.5f, screen_.y + screen_.h * 0.5f}; }
    // Pixels per canvas unit here (canvas scale times the scales above and of this one).
    Vec2 screen_scale() const { return scale_; }

    void awake() override;
    void on_destroy() override;

private:
    friend class Canvas;
    Rect screen_;
    Vec2 scale_{1, 1};
};

}  // namespace qv
