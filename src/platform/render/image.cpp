// Thin wrappers over stb_image and stb_image_write (the Debian libstb build).
#include "platform/render/image.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdio>
#include <cstring>

namespace qv {

// Moves pictures between files, encoded bytes and RGBA8 memory through stb. Loading reads the
// whole file and hands the bytes to the decoder, which clears the output first, so a failure
// leaves it empty. Writers refuse an empty image and return stb's result as a bool.
bool decode_image(std::span<const uint8_t> bytes, Image& out) {
    out = {};
    if (bytes.empty()) return false;
    int w = 0, h = 0, n = 0;
    // The final 4 forces four channels whatever n reports, so the buffer matches the size resize
    // gives rgba.
    unsigned char* px = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &n, 4);
    if (!px) return false;
    out.resize(w, h);
    std::memcpy(out.rgba.data(), px, out.rgba.size());
    stbi_image_free(px);
    return true;
}

bool load_image_file(const std::string& path, Image& out) {
    out = {};
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> bytes;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        long n = std::ftell(f);
        if (n > 0) {
            bytes.resize(size_t(n));
            std::fseek(f, 0, SEEK_SET);
            // A short read empties the buffer, so decode_image reports the failure instead of
            // seeing half a file.
            if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
        }
    }
    std::fclose(f);
    return decode_image(bytes, out);
}

bool write_png(const std::string& path, const Image& img) {
    if (img.empty()) return false;
    return stbi_write_png(path.c_str(), img.width, img.height, 4, img.rgba.data(), img.width * 4) != 0;
}

bool write_jpeg(const std::string& path, const Image& img, int quality) {
    if (img.empty()) return false;
    return stbi_write_jpg(path.c_str(), img.width, img.height, 4, img.rgba.data(), quality) != 0;
}

bool write_image(const std::string& path, const Image& img) {
    size_t n = path.size();
    // The length check comes first because n - 4 would wrap for shorter paths.
    bool png = n >= 4 && (path.compare(n - 4, 4, ".png") == 0 || path.compare(n - 4, 4, ".PNG") == 0);
    return png ? write_png(path, img) : write_jpeg(path, img);
}

}  // namespace qv
