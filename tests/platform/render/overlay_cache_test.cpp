// The interface layer's bookkeeping: when the layer is worth using, what of it is drawn
// again (every quad over a changed cell, in the frame's order), and where it is copied.
#include <gtest/gtest.h>

#include <vector>

#include "platform/render/overlay_cache.h"

namespace qv {
namespace {

constexpr int kW = 640, kH = 360;

OverlayQuad quad(float x, float y, float w, float h) {
    OverlayQuad q;
    q.rect = {x, y, w, h};
    return q;
}

struct Layer {
    OverlayCache cache;
    std::vector<uint32_t> stamps;
    Layer() { cache.resize(kW, kH); }
    bool update(const std::vector<OverlayQuad>& quads) {
        stamps.resize(quads.size(), 0);
        return cache.update(quads, stamps);
    }
    int redrawn_pixels() const {
        int n = 0;
        for (const auto& r : cache.redraws()) n += (r.box.x1 - r.box.x0) * (r.box.y1 - r.box.y0);
        return n;
    }
    bool redrawn(int x, int y) const {
        for (const auto& r : cache.redraws())
            if (x >= r.box.x0 && x < r.box.x1 && y >= r.box.y0 && y < r.box.y1) return true;
        return false;
    }
};

// A panel with a label on it, a counter elsewhere, and a badge.
std::vector<OverlayQuad> hud() {
    return {quad(20, 20, 200, 80), quad(40, 40, 60, 30), quad(400, 300, 100, 40), quad(600, 20, 20, 20)};
}

TEST(OverlayCache, StillFramesCopyTheLayerAndChangesDrawOnlyTheirCells) {
    Layer l;
    auto q = hud();
    EXPECT_FALSE(l.update(q)) << "a first frame is all new: drawn straight on";
    ASSERT_TRUE(l.update(q));
    EXPECT_GT(l.redrawn_pixels(), 0) << "the layer is drawn whole once it is used";
    ASSERT_TRUE(l.update(q));
    EXPECT_TRUE(l.cache.redraws().empty());
    // Where it is copied: every quad, nothing far from them.
    int shown = 0;
    for (const auto& b : l.cache.shown()) shown += (b.x1 - b.x0) * (b.y1 - b.y0);
    EXPECT_GE(shown, 200 * 80 + 100 * 40 + 20 * 20);
    EXPECT_LT(shown, kW * kH / 3);

    // The label changes: its panel's cells are drawn again with the panel under it.
    q[1].color = {1, 0, 0, 1};
    ASSERT_TRUE(l.update(q));
    ASSERT_FALSE(l.cache.redraws().empty());
    EXPECT_TRUE(l.redrawn(50, 50));
    EXPECT_FALSE(l.redrawn(450, 320)) << "the counter did not change";
    const auto& r = l.cache.redraws().front();
    std::vector<uint32_t> listed(l.cache.quad_list().begin() + r.first,
                                 l.cache.quad_list().begin() + r.first + r.count);
    EXPECT_EQ(listed, (std::vector<uint32_t>{0, 1})) << "in the frame's order, panel first";

    // A texture's pixels change under the counter: its cells again.
    l.update(q);
    l.stamps[2] = 7;
    ASSERT_TRUE(l.cache.update(q, l.stamps));
    EXPECT_TRUE(l.redrawn(450, 320));
    EXPECT_FALSE(l.redrawn(50, 50));

    // The badge moves: drawn where it went; where it was is no longer copied (and is
    // drawn again before it ever is).
    q[3].rect.y = 300;
    ASSERT_TRUE(l.update(q));
    EXPECT_TRUE(l.redrawn(610, 310));
    for (const auto& b : l.cache.shown()) EXPECT_FALSE(610 >= b.x0 && 610 < b.x1 && 30 >= b.y0 && 30 < b.y1);
}

TEST(OverlayCache, MostlyChangedFramesGoStraightOnAndTheNextStillOneRedrawsAll) {
    Layer l;
    auto q = hud();
    l.update(q);
    l.update(q);
    for (auto& x : q) x.rect.x += 3;
    EXPECT_FALSE(l.update(q));
    ASSERT_TRUE(l.update(q));
    EXPECT_TRUE(l.redrawn(50, 50));
    EXPECT_TRUE(l.redrawn(450, 320));
    // Turned and scissored quads count where they can reach.
    OverlayQuad t = quad(300, 170, 100, 10);
    t.angle = 1.5708f;
    OverlayCache::Box b = OverlayCache::bounds(t);
    EXPECT_LE(b.y0, 130);
    EXPECT_GE(b.y1, 220);
    t.scissor = {340, 160, 20, 20};
    b = OverlayCache::bounds(t);
    EXPECT_GE(b.y0, 158);
    EXPECT_LE(b.y1, 182);
}

}  // namespace
}  // namespace qv
