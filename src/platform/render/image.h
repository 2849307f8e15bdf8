// RGBA8 images in memory, their decoding (PNG, JPEG) and writing (PNG, JPEG).
// Rows run top to bottom. No GL here; captures arrive already flipped.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qv {

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4

    bool empty() const { return width <= 0 || height <= 0; }
    const uint8_t* pixel(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    void resize(int w, int h) {
        width = w;
        height = h;
        rgba.resize(size_t(w) * size_t(h) * 4);
    }
};

// Decodes PNG or JPEG bytes into RGBA8; false (and an empty image) when they are not one.
bool decode_image(std::span<const uint8_t> bytes, Image& out);
bool load_image_file(const std::string& path, Image& out);

// Alpha is written as is; captures force it to 255 before they get here.
bool write_png(const std::string& path, const Image& img);
bool write_jpeg(const std::string& path, const Image& img, int quality = 90);
// Picks the format from the extension (.png, else JPEG).
bool write_image(const std::string& path, const Image& img);

}  // namespace qv
