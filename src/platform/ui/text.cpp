// Text picks a raster size per on-screen size, so it stays crisp at every canvas scale;
// while scaled by an animation it snaps to eighth-octave steps and stretches the rest,
// so a tween does not rasterise every size it passes.
#include "platform/ui/text.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/ui_system.h"

namespace qv {

Text::Text() { text_.reserve(32); }

void Text::set_text(std::string_view s) {
    if (s == text_) return;
    text_.assign(s.data(), s.size());
    ++version_;
}

void Text::prepare(const UiDrawContext& ctx) {
    Font* font = ctx.ui ? ctx.ui->font() : nullptr;
    if (!font) return;
    float node_scale = ctx.scale.y / ctx.canvas_scale;
    float base = font_size * ctx.canvas_scale;
    float eff = base * node_scale;
    int px;
    if (std::fabs(node_scale - 1.0f) < 1e-3f)
        px = int(std::lround(eff));
    else
        px = int(std::lround(base * std::exp2(std::round(std::log2(std::max(node_scale, 1e-3f)) * 8.0f) / 8.0f)));
    px = std::clamp(px, Font::kMinPx, Font::kMaxPx);
    ratio_ = eff / float(px);
    float box_w = ctx.rect.w / ratio_, box_h = ctx.rect.h / ratio_;
    if (laid_version_ == version_ && laid_px_ == px && std::fabs(laid_w_ - box_w) < 0.25f &&
        std::fabs(laid_h_ - box_h) < 0.25f && laid_align_ == alignment && laid_wrap_ == wrap &&
        laid_spacing_ == line_spacing)
        return;
    TextLayoutParams p;
    p.px = px;
    p.box_w = box_w;
    p.box_h = box_h;
    p.align = alignment;
    p.wrap = wrap;
    p.line_spacing = line_spacing;
    TextExtent e = ctx.ui->layouter().layout(*font, text_, p, glyphs_);
    rendered_ = {e.width * ratio_ / ctx.scale.x, e.height * ratio_ / ctx.scale.y};
    laid_version_ = version_;
    laid_px_ = px;
    laid_w_ = box_w;
    laid_h_ = box_h;
    laid_align_ = alignment;
    laid_wrap_ = wrap;
    laid_spacing_ = line_spacing;
}

void Text::emit(const UiDrawContext& ctx) {
    Font* font = ctx.ui ? ctx.ui->font() : nullptr;
    Color c = final_color(ctx);
    if (!font || c.a <= 0.001f || glyphs_.empty()) return;
    const GlyphAtlas& atlas = font->atlas();
    const float aw = float(atlas.width()), ah = float(atlas.height());
    const bool exact = std::fabs(ratio_ - 1.0f) < 1e-4f;
    // At the raster size the glyphs' pixel grid must meet the window's.
    float ox = exact ? std::round(ctx.rect.x) : ctx.rect.x;
    float oy = exact ? std::round(ctx.rect.y) : ctx.rect.y;
    for (const LaidGlyph& lg : glyphs_) {
        const GlyphInfo& g = font->glyph(lg.glyph);
        OverlayQuad q;
        q.rect = {ox + lg.x * ratio_, oy + lg.y * ratio_, float(g.w) * ratio_, float(g.h) * ratio_};
        q.color = c;
        q.texture = atlas.texture();
        q.uv = {float(g.x) / aw, float(g.y) / ah, float(g.w) / aw, float(g.h) / ah};
        q.scissor = ctx.scissor;
        ctx.out->push_back(q);
    }
}

}  // namespace qv
