// The interface kept in a layer of its own, drawn again only where it changed. Most of a
// HUD stands still from frame to frame (panels, icons, labels) while a few texts tick, and
// on a software rasteriser blending its few hundred quads over the window every frame
// costs more than copying the layer where it shows. Pure bookkeeping on a grid of cells:
// no device.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/render/render_types.h"

namespace qv {

class OverlayCache {
public:
    static constexpr int kCell = 32;  // pixels
    // Past this share of the shown cells changing, the frame is drawn straight onto the
    // window instead: the layer would be drawn whole and copied as well.
    static constexpr float kMostlyChanged = 0.6f;

    // A pixel rectangle, x0 <= x < x1, y0 <= y < y1, y up from the bottom as quads are.
    struct Box {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    // One rectangle of the layer to clear and draw again with the quads listed for it.
    struct Redraw {
        Box box;
        uint32_t first = 0, count = 0;  // into quad_list()
    };

    void resize(int w, int h);
    // The layer's pixels are lost or stale: the next kept frame draws it whole.
    void invalidate() { valid_ = false; }

    // Compares this frame's quads (and what their textures hold: `stamps`, one a quad,
    // that change when the texture's pixels do) with the last frame's. Returns true
    // when the layer is to be used: redraws() then says what to draw into it and shown()
    // where to copy it. False: draw the quads straight onto the window; the layer is
    // then stale until a frame uses it again.
    bool update(const std::vector<OverlayQuad>& quads, const std::vector<uint32_t>& stamps);

    const std::vector<Redraw>& redraws() const { return redraws_; }
    const std::vector<uint32_t>& quad_list() const { return quad_list_; }
    const std::vector<Box>& shown() const { return shown_; }

    // The pixels a quad can touch (turned and scissored), one pixel wider all round.
    static Box bounds(const OverlayQuad& q);

private:
    void mark(std::vector<uint8_t>& cells, const Box& b, uint8_t bit);
    void boxes(const std::vector<uint8_t>& cells, uint8_t bit, std::vector<Box>& out) const;

    int w_ = 0, h_ = 0, gw_ = 0, gh_ = 0;
    bool valid_ = false;
    std::vector<OverlayQuad> last_;
    std::vector<uint32_t> last_stamps_;
    std::vector<Box> bounds_, last_bounds_;  // of this frame's quads, of the last frame's
    std::vector<uint8_t> cells_;  // bit 1: shown now, bit 2: changed since the last frame
    std::vector<Box> scratch_;
    std::vector<Redraw> redraws_;
    std::vector<uint32_t> quad_list_;
    std::vector<Box> shown_;
};

}  // namespace qv
