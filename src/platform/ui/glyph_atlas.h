// The glyph atlas: one r8 coverage texture packed in shelves. It grows by adding rows at
// the bottom, so a placed glyph keeps its pixels and position for the atlas's lifetime.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/render/render_device.h"

namespace qv {

class GlyphAtlas {
public:
    explicit GlyphAtlas(int width = 1024, int height = 512, int max_height = 4096);

    // Copies a w x h coverage bitmap (rows top first, `pitch` bytes apart) in and says
    // where it went; false once the atlas is full at its largest.
    bool add(int w, int h, const uint8_t* pixels, int pitch, int& x, int& y);

    int width() const { return width_; }
    int height() const { return height_; }
    const uint8_t* pixels() const { return pixels_.data(); }
    uint8_t at(int x, int y) const { return pixels_[size_t(y) * size_t(width_) + size_t(x)]; }
    // Bumped each time the atlas grows.
    uint32_t generation() const { return generation_; }

    // Brings the device's texture up to date: a grown atlas gets a new texture, new
    // glyphs upload their rows. No device: the pixels stay in memory only.
    void sync(RenderDevice* device);
    TextureHandle texture() const { return texture_; }
    void release(RenderDevice* device);

private:
    struct Shelf {
        int y, h, x;
    };
    bool grow();

    std::vector<uint8_t> pixels_;
    std::vector<Shelf> shelves_;
    int width_, height_, max_height_;
    int next_y_ = 0;
    int dirty_y0_ = 0, dirty_y1_ = 0;  // rows changed since the last sync
    bool resized_ = true;
    uint32_t generation_ = 0;
    TextureHandle texture_;
};

}  // namespace qv
