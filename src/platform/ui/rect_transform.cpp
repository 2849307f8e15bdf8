// Rectangle maths for the layout.
#include "platform/ui/rect_transform.h"

#include <cmath>

#include "platform/ui/ui_system.h"

namespace qv {

// Anchors become fractions of the parent's rectangle, which layout_rect turns into a rectangle in
// the parent's units. The RectTransform setters just store those inputs, so a change shows once a
// layout reads them.
Vec2 anchor_point(Anchor a) {
    // Relies on the enum listing rows from the top, three to a row: kRight is 5, so column 2 and
    // row 1 give (1, 0.5).
    int i = int(a);
    return {float(i % 3) * 0.5f, 1.0f - float(i / 3) * 0.5f};
}

Rect layout_rect(const Rect& p, Vec2 amin, Vec2 amax, Vec2 pivot, Vec2 pos, Vec2 size_delta) {
    float ax0 = p.x + p.w * amin.x, ay0 = p.y + p.h * amin.y;
    float ax1 = p.x + p.w * amax.x, ay1 = p.y + p.h * amax.y;
    float w = ax1 - ax0 + size_delta.x, h = ay1 - ay0 + size_delta.y;
    float px = ax0 + (ax1 - ax0) * pivot.x + pos.x, py = ay0 + (ay1 - ay0) * pivot.y + pos.y;
    return {px - w * pivot.x, py - h * pivot.y, w, h};
}

float canvas_scale_factor(Vec2 screen, Vec2 ref, ScaleMode mode, float match) {
    // Also keeps zero out of the divisions and logarithms below.
    if (screen.x <= 0 || screen.y <= 0 || ref.x <= 0 || ref.y <= 0) return 1.0f;
    float sx = screen.x / ref.x, sy = screen.y / ref.y;
    switch (mode) {
        case ScaleMode::kExpand: return std::min(sx, sy);
        case ScaleMode::kShrink: return std::max(sx, sy);
        case ScaleMode::kMatchWidthOrHeight: {
            float m = clamp01(match);
            // Averaging logarithms treats doubling and halving as opposites: scales 2 and 0.5 at m
            // = 0.5 give 1, not 1.25.
            return std::exp2(std::log2(sx) * (1.0f - m) + std::log2(sy) * m);
        }
        case ScaleMode::kConstantPixelSize: return 1.0f;
    }
    return 1.0f;
}

Vec2 RectTransform::anchored_position() const {
    Vec3 p = transform().local_position();
    return {p.x, p.y};
}

void RectTransform::set_anchored_position(Vec2 p) {
    Vec3 l = transform().local_position();
    // The depth in z is carried over, as only x and y belong to the layout.
    transform().set_local_position({p.x, p.y, l.z});
}

void RectTransform::place(Anchor a, Vec2 pos, Vec2 size) {
    Vec2 pt = anchor_point(a);
    anchor_min = anchor_max = pivot = pt;
    size_delta = size;
    set_anchored_position(pos);
}

void RectTransform::place_when_narrow(Anchor a, Vec2 step) {
    Vec2 pt = anchor_point(a);
    narrow.on = true;
    narrow.anchor_min = narrow.anchor_max = pt;
    // Copies the pivot as it is now, so call this after place or stretch, which set it.
    narrow.pivot = pivot;
    narrow.step = step;
}

void RectTransform::stretch(float left, float bottom, float right, float top) {
    anchor_min = {0, 0};
    anchor_max = {1, 1};
    pivot = {0.5f, 0.5f};
    size_delta = {-(left + right), -(bottom + top)};
    // With a centred pivot the offset is half the margins' difference. In a parent 100 wide,
    // margins 10 and 20 give width 70 and offset -5, so the left edge is 50 - 5 - 35 = 10.
    set_anchored_position({(left - right) * 0.5f, (bottom - top) * 0.5f});
}

// A new widget tree (a copy of a template) means the canvases' node lists are stale.
void RectTransform::awake() {
    if (UiSystem* ui = UiSystem::find()) ui->mark_structure_dirty();
}
void RectTransform::on_destroy() {
    if (UiSystem* ui = UiSystem::find()) ui->mark_structure_dirty();
}

}  // namespace qv
