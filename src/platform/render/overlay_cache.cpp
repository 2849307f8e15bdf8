// A cell of the layer holds every quad touching it, blended in order. When no quad at any
// index changed there, neither did it: quads are compared index by index, so one put in
// or taken out early in the list changes every cell its followers touch, which is only
// more drawing, never a stale cell.
#include "platform/render/overlay_cache.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Splits the window into square cells and works out, from two successive quad lists, which parts
// of the layer to draw again. update() turns each quad into a pixel box with bounds(), flags the
// cells it touches through mark(), then has boxes() merge flagged cells into rectangles for the
// caller. The last_ members carry one frame over to the next, and valid_ tells whether the layer's
// pixels can be built upon. resize() must have given a non-empty size before update() can return
// true.
constexpr uint8_t kShown = 1, kChanged = 2;

bool same(const OverlayQuad& a, const OverlayQuad& b) {
    return a.rect == b.rect && a.color == b.color && a.texture == b.texture && a.uv == b.uv &&
           a.corner_radius == b.corner_radius && a.scissor == b.scissor && a.angle == b.angle;
}

// Edges are half open, so boxes that merely touch do not overlap. The empty box from bounds()
// meets no box made of cells, since its x1 is 0 and theirs start at 0 or above.
bool overlaps(const OverlayCache::Box& a, const OverlayCache::Box& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

}  // namespace

void OverlayCache::resize(int w, int h) {
    if (w == w_ && h == h_) return;
    w_ = std::max(w, 0);
    h_ = std::max(h, 0);
    // Rounds up so a partial last cell counts: 100 pixels give (100 + 31) / 32 = 4 cells.
    gw_ = (w_ + kCell - 1) / kCell;
    gh_ = (h_ + kCell - 1) / kCell;
    cells_.assign(size_t(gw_) * size_t(gh_), 0);
    valid_ = false;
}

OverlayCache::Box OverlayCache::bounds(const OverlayQuad& q) {
    float x0 = std::min(q.rect.x, q.rect.x + q.rect.w), x1 = std::max(q.rect.x, q.rect.x + q.rect.w);
    float y0 = std::min(q.rect.y, q.rect.y + q.rect.h), y1 = std::max(q.rect.y, q.rect.y + q.rect.h);
    if (q.angle != 0) {
        float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f, hw = (x1 - x0) * 0.5f, hh = (y1 - y0) * 0.5f;
        float c = std::fabs(std::cos(q.angle)), s = std::fabs(std::sin(q.angle));
        // Half extents of the upright box around the turned quad. A 100 x 20 quad at a quarter
        // turn has hw 50 and hh 10, giving ex 10 and ey 50.
        float ex = c * hw + s * hh, ey = s * hw + c * hh;
        x0 = cx - ex;
        x1 = cx + ex;
        y0 = cy - ey;
        y1 = cy + ey;
    }
    // A scissor without area means no clipping here, not an empty quad.
    if (q.scissor.w > 0 && q.scissor.h > 0) {
        x0 = std::max(x0, q.scissor.x);
        y0 = std::max(y0, q.scissor.y);
        x1 = std::min(x1, q.scissor.x + q.scissor.w);
        y1 = std::min(y1, q.scissor.y + q.scissor.h);
    }
    if (!(x1 > x0 && y1 > y0)) return {};
    // Whole pixels, clamped far outside any window so the casts stay defined.
    auto px = [](float v) { return int(std::clamp(v, -1e6f, 1e6f)); };
    return {px(std::floor(x0)) - 1, px(std::floor(y0)) - 1, px(std::ceil(x1)) + 1, px(std::ceil(y1)) + 1};
}

void OverlayCache::mark(std::vector<uint8_t>& cells, const Box& b, uint8_t bit) {
    // Boxes wholly outside must leave here: with x1 = -5 the division below truncates towards
    // zero, and column 0 would be marked.
    if (b.x1 <= b.x0 || b.y1 <= b.y0 || b.x1 <= 0 || b.y1 <= 0 || b.x0 >= w_ || b.y0 >= h_) return;
    const int cx0 = std::max(b.x0, 0) / kCell, cx1 = (std::min(b.x1, w_) - 1) / kCell;
    const int cy0 = std::max(b.y0, 0) / kCell, cy1 = (std::min(b.y1, h_) - 1) / kCell;
    for (int cy = cy0; cy <= cy1; ++cy)
        for (int cx = cx0; cx <= cx1; ++cx) cells[size_t(cy) * size_t(gw_) + size_t(cx)] |= bit;
}

// Runs of marked cells along each row, stacked where the next row repeats a run.
void OverlayCache::boxes(const std::vector<uint8_t>& cells, uint8_t bits, std::vector<Box>& out) const {
    out.clear();
    auto marked = [&](int cx, int cy) { return (cells[size_t(cy) * size_t(gw_) + size_t(cx)] & bits) == bits; };
    for (int cy = 0; cy < gh_; ++cy) {
        const int y0 = cy * kCell, y1 = std::min(h_, y0 + kCell);
        for (int cx = 0; cx < gw_;) {
            if (!marked(cx, cy)) {
                ++cx;
                continue;
            }
            int end = cx;
            while (end < gw_ && marked(end, cy)) ++end;
            const int x0 = cx * kCell, x1 = std::min(w_, end * kCell);
            // Grows a box upwards only if it has the same sides and ends where this row starts.
            // Columns 1 and 2 marked in rows 0 and 1 become one box, 32..96 by 0..64.
            auto above = std::find_if(out.begin(), out.end(),
                                      [&](const Box& b) { return b.x0 == x0 && b.x1 == x1 && b.y1 == y0; });
            if (above != out.end()) above->y1 = y1;
            else out.push_back({x0, y0, x1, y1});
            cx = end;
        }
    }
}

bool OverlayCache::update(const std::vector<OverlayQuad>& quads, const std::vector<uint32_t>& stamps) {
    redraws_.clear();
    quad_list_.clear();
    shown_.clear();
    if (gw_ == 0 || gh_ == 0) {
        valid_ = false;
        return false;
    }
    std::fill(cells_.begin(), cells_.end(), uint8_t(0));
    const size_t n = quads.size(), m = last_.size();
    bounds_.clear();
    for (const OverlayQuad& q : quads) {
        bounds_.push_back(bounds(q));
        mark(cells_, bounds_.back(), kShown);
    }
    for (size_t i = 0; i < std::max(n, m); ++i) {
        if (i < n && i < m && same(quads[i], last_[i]) && stamps[i] == last_stamps_[i]) continue;
        if (i < n) mark(cells_, bounds_[i], kChanged);
        // The old place counts too, so a quad that moved or went is wiped from where it was. This
        // needs last_bounds_ before it is overwritten below.
        if (i < m) mark(cells_, last_bounds_[i], kChanged);
    }
    last_.assign(quads.begin(), quads.end());
    last_stamps_.assign(stamps.begin(), stamps.begin() + ptrdiff_t(n));
    last_bounds_.assign(bounds_.begin(), bounds_.end());

    size_t shown = 0, changed = 0;
    for (uint8_t c : cells_) {
        shown += (c & kShown) != 0;
        // A changed cell with nothing left in it is neither drawn nor copied; a quad arriving
        // there later marks it changed again.
        changed += (c & (kShown | kChanged)) == (kShown | kChanged);
    }
    // With 10 shown cells, 7 changed give up the layer and 5 keep it. The last_ lists are already
    // updated by then, so clearing valid_ is what forces a whole redraw later.
    if (float(changed) > kMostlyChanged * float(shown)) {
        valid_ = false;
        return false;
    }
    boxes(cells_, kShown, shown_);
    boxes(cells_, valid_ ? uint8_t(kShown | kChanged) : kShown, scratch_);
    for (const Box& b : scratch_) {
        Redraw r;
        r.box = b;
        r.first = uint32_t(quad_list_.size());
        // Unchanged quads are listed as well, because the box is cleared first. Ascending indices
        // keep the blending order.
        for (size_t i = 0; i < n; ++i)
            if (overlaps(bounds_[i], b)) quad_list_.push_back(uint32_t(i));
        r.count = uint32_t(quad_list_.size()) - r.first;
        redraws_.push_back(r);
    }
    valid_ = true;
    return true;
}

}  // namespace qv
