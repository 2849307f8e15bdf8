// The interface font: one face of a TrueType/OpenType file (collections too), its glyphs
// rasterised on first use at each pixel size into the glyph atlas. FreeType stays inside.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/glyph_atlas.h"

namespace qv {

// A glyph at one pixel size: where its coverage sits in the atlas and how to place it.
struct GlyphInfo {
    int16_t x = 0, y = 0, w = 0, h = 0;  // atlas pixels, rows top first
    int16_t left = 0, top = 0;           // bitmap offset from the pen, y up from the baseline
    float advance = 0;                   // pixels
    bool missing = false;                // the face has no glyph: drawn as its box
};

struct FontMetrics {
    float ascender = 0, descender = 0, line_height = 0;  // pixels; descender below zero
};

// Which file serves as the interface font: `override_path` (or $QV_FONT) when set, else
// the first of the known CJK fonts of Debian's packages. On failure `error` says what to
// install.
bool find_font_file(std::string_view override_path, std::string& path, std::string& error);
// The same over other candidates than the known ones.
bool find_font_file(std::string_view override_path, std::span<const char* const> candidates, std::string& path,
                    std::string& error);

class Font {
public:
    static constexpr int kMinPx = 4, kMaxPx = 400;

    static std::unique_ptr<Font> open(const std::string& path, int face_index, std::string* error,
                                      int atlas_width = 1024, int atlas_height = 512);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // The glyph's index in this font's table, rasterised on first use. Sizes are clamped
    // to [kMinPx, kMaxPx].
    uint32_t glyph_index(uint32_t codepoint, int px);
    const GlyphInfo& glyph(uint32_t index) const { return glyphs_[index]; }
    size_t glyph_count() const { return glyphs_.size(); }
    FontMetrics metrics(int px);
    bool has_codepoint(uint32_t codepoint) const;
    const std::string& family() const { return family_; }

    GlyphAtlas& atlas() { return atlas_; }
    const GlyphAtlas& atlas() const { return atlas_; }

    struct Face;

private:
    Font(int atlas_width, int atlas_height);
    void set_size(int px);
    uint32_t rasterise(uint32_t codepoint, int px);

    std::unique_ptr<Face> face_;
    GlyphAtlas atlas_;
    std::vector<GlyphInfo> glyphs_;
    // Open addressing: key (codepoint << 10 | px) + 1, 0 is empty.
    std::vector<uint64_t> keys_;
    std::vector<uint32_t> values_;
    std::vector<FontMetrics> metrics_;  // by pixel size; line_height 0 until measured
    std::string family_;
    int current_px_ = 0;
    bool full_warned_ = false;
};

}  // namespace qv
