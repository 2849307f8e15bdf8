// Shelf packing with a margin, so linear filtering of a scaled glyph never reads its
// neighbour.
#include "platform/ui/glyph_atlas.h"

#include <algorithm>
#include <cstring>

namespace qv {

namespace {
// Bitmaps are copied into a buffer in memory, and sync later sends the device the rows touched
// since last time, or a whole new texture after growth. add puts each glyph on an existing shelf
// or opens one below, calling grow when the height runs out. Because the pixels stay in memory,
// release can drop the texture and a later sync rebuilds it.
constexpr int kPad = 2;
}

GlyphAtlas::GlyphAtlas(int width, int height, int max_height)
    : width_(width), height_(height), max_height_(std::max(height, max_height)) {
    pixels_.assign(size_t(width_) * size_t(height_), 0);
    shelves_.reserve(64);
}

bool GlyphAtlas::grow() {
    if (height_ >= max_height_) return false;
    height_ = std::min(height_ * 2, max_height_);
    pixels_.resize(size_t(width_) * size_t(height_), 0);  // new rows go below: old ones stay put
    resized_ = true;
    ++generation_;
    return true;
}

bool GlyphAtlas::add(int w, int h, const uint8_t* src, int pitch, int& x, int& y) {
    if (w <= 0 || h <= 0) {
        x = y = 0;
        return true;
    }
    const int need_w = w + kPad, need_h = h + kPad;
    if (need_w > width_) return false;
    Shelf* best = nullptr;
    // Takes the lowest shelf that fits and is at most a third taller than needed: a need of 18
    // accepts heights 18 to 24.
    for (Shelf& s : shelves_)
        if (s.h >= need_h && s.h * 3 <= need_h * 4 && s.x + need_w <= width_ && (!best || s.h < best->h)) best = &s;
    if (!best) {
        while (next_y_ + need_h > height_)
            if (!grow()) return false;
        shelves_.push_back({next_y_, need_h, 0});
        next_y_ += need_h;
        best = &shelves_.back();
    }
    // Half the margin goes on each side: two glyphs 10 wide on a new shelf start at x = 1 and x =
    // 13.
    x = best->x + kPad / 2;
    y = best->y + kPad / 2;
    best->x += need_w;
    for (int r = 0; r < h; ++r)
        std::memcpy(&pixels_[size_t(y + r) * size_t(width_) + size_t(x)], src + ptrdiff_t(r) * pitch, size_t(w));
    // Equal bounds mean nothing is pending. Merging with them would drag the range up to row 0.
    if (dirty_y0_ == dirty_y1_) {
        dirty_y0_ = y;
        dirty_y1_ = y + h;
    } else {
        dirty_y0_ = std::min(dirty_y0_, y);
        dirty_y1_ = std::max(dirty_y1_, y + h);
    }
    return true;
}

void GlyphAtlas::sync(RenderDevice* device) {
    if (!device) return;
    if (resized_ || !texture_) {
        device->destroy_texture(texture_);
        TextureDesc d;
        d.width = width_;
        d.height = height_;
        d.format = TextureFormat::r8;
        d.filter = TextureFilter::linear;
        texture_ = device->create_texture(d, pixels_.data());
        resized_ = false;
    } else if (dirty_y1_ > dirty_y0_) {
        device->update_texture(texture_, 0, dirty_y0_, width_, dirty_y1_ - dirty_y0_,
                               &pixels_[size_t(dirty_y0_) * size_t(width_)]);
    }
    dirty_y0_ = dirty_y1_ = 0;
}

void GlyphAtlas::release(RenderDevice* device) {
    if (device) device->destroy_texture(texture_);
    texture_ = {};
    resized_ = true;
}

}  // namespace qv
