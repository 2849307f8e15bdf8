// Quads for panels and raw images.
#include "platform/ui/graphic.h"

#include <algorithm>

namespace qv {

// Both emit methods get their colour here, skip widgets that are nearly transparent or have no
// area, and otherwise append one quad to ctx.out.
Color Graphic::final_color(const UiDrawContext& ctx) const {
    Color c = color_;
    return {c.r * ctx.tint.r, c.g * ctx.tint.g, c.b * ctx.tint.b, c.a * ctx.tint.a * ctx.alpha};
}

void Panel::emit(const UiDrawContext& ctx) {
    Color c = final_color(ctx);
    if (c.a <= 0.001f || ctx.rect.w <= 0 || ctx.rect.h <= 0) return;
    OverlayQuad q;
    q.rect = ctx.rect;
    q.color = c;
    q.texture = texture;
    q.uv = uv;
    // The smaller scale keeps corners circular under uneven scaling: radius 10 at scale (2, 1.5)
    // becomes 15 pixels.
    q.corner_radius = corner_radius * std::min(ctx.scale.x, ctx.scale.y);
    q.scissor = ctx.scissor;
    ctx.out->push_back(q);
}

void RawImage::emit(const UiDrawContext& ctx) {
    Color c = final_color(ctx);
    if (c.a <= 0.001f || ctx.rect.w <= 0 || ctx.rect.h <= 0) return;
    OverlayQuad q;
    q.rect = ctx.rect;
    q.color = c;
    q.texture = texture;
    q.uv = uv_rect;
    q.scissor = ctx.scissor;
    ctx.out->push_back(q);
}

}  // namespace qv
