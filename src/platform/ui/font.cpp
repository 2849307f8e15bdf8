// FreeType behind the Font: light hinting (vertical only, keeps CJK shapes true),
// greyscale coverage, one glyph table for every size in use.
#include "platform/ui/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "platform/core/log.h"

namespace qv {

namespace {
// Debian's CJK fonts, best first. Each covers the Chinese texts and Latin.
constexpr const char* kKnownFonts[] = {
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
    "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJKsc-Regular.otf",
    "/usr/share/fonts/truetype/arphic/uming.ttc",
};

bool readable(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return bool(f);
}

// The size fills the low 10 bits, so px must stay below 1024; glyph_index clamps it to kMaxPx
// before calling. Adding 1 keeps every key clear of the empty mark: code point 65 at 20 px gives
// 65 * 1024 + 20 + 1 = 66581.
uint64_t key_of(uint32_t cp, int px) { return ((uint64_t(cp) << 10) | uint64_t(px)) + 1; }
// The low bits of a product depend on nothing but the low bits of the key, so they are shifted out
// before the caller masks the result to the table size.
size_t hash_of(uint64_t k) { return size_t((k * 0x9E3779B97F4A7C15ull) >> 20); }
}  // namespace

bool find_font_file(std::string_view override_path, std::string& path, std::string& error) {
    return find_font_file(override_path, kKnownFonts, path, error);
}

bool find_font_file(std::string_view override_path, std::span<const char* const> candidates, std::string& path,
                    std::string& error) {
    std::string wanted(override_path);
    if (wanted.empty())
        if (const char* env = std::getenv("QV_FONT")) wanted = env;
    // A path that was asked for, by argument or environment, is final: if it cannot be read the
    // search fails here and does not fall back to the candidates.
    if (!wanted.empty()) {
        if (readable(wanted)) {
            path = wanted;
            return true;
        }
        error = "the interface font " + wanted + " cannot be read";
        return false;
    }
    for (const char* p : candidates)
        if (readable(p)) {
            path = p;
            return true;
        }
    error = "no CJK font for the interface: install the Debian package fonts-wqy-microhei "
            "(or point QV_FONT at a .ttf/.ttc/.otf file)";
    return false;
}

// Owns the FreeType handles. The face has to go before the library, because FT_Done_FreeType also
// destroys the faces still open in it. The null checks cover an open that failed halfway.
struct Font::Face {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    ~Face() {
        if (face) FT_Done_Face(face);
        if (lib) FT_Done_FreeType(lib);
    }
};

Font::Font(int atlas_width, int atlas_height) : atlas_(atlas_width, atlas_height) {}
// Defined here because unique_ptr needs the complete Face to delete it, and the header just
// declares that type.
Font::~Font() = default;

std::unique_ptr<Font> Font::open(const std::string& path, int face_index, std::string* error, int atlas_width,
                                 int atlas_height) {
    std::unique_ptr<Font> f(new Font(atlas_width, atlas_height));
    f->face_ = std::make_unique<Face>();
    // Returning through this drops f as well, so its Face destructor closes whatever had been
    // opened by then.
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return std::unique_ptr<Font>();
    };
    if (FT_Init_FreeType(&f->face_->lib) != 0) return fail("FreeType did not start");
    if (FT_New_Face(f->face_->lib, path.c_str(), face_index, &f->face_->face) != 0)
        return fail("the font " + path + " (face " + std::to_string(face_index) + ") cannot be opened");
    FT_Face face = f->face_->face;
    // FreeType selects a Unicode map by itself when it opens a face that has one, so the explicit
    // request is made just when no map is active.
    if (!face->charmap && FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0)
        return fail("the font " + path + " has no Unicode character map");
    f->family_ = face->family_name ? face->family_name : "";
    f->glyphs_.reserve(512);
    // The slot count must be a power of two, since probing wraps with size - 1 as a mask. Doubling
    // keeps that true.
    f->keys_.assign(1024, 0);
    f->values_.assign(1024, 0);
    // Indexed directly by pixel size, hence the extra element for kMaxPx itself.
    f->metrics_.resize(kMaxPx + 1);
    return f;
}

bool Font::has_codepoint(uint32_t cp) const { return FT_Get_Char_Index(face_->face, cp) != 0; }

// The FreeType face holds a single active size, which metrics and rasterise both change. Going
// through here keeps current_px_ in step with it, so a repeated size costs nothing.
void Font::set_size(int px) {
    if (px == current_px_) return;
    FT_Set_Pixel_Sizes(face_->face, 0, FT_UInt(px));
    current_px_ = px;
}

FontMetrics Font::metrics(int px) {
    px = std::clamp(px, kMinPx, kMaxPx);
    FontMetrics& m = metrics_[size_t(px)];
    if (m.line_height == 0) {
        set_size(px);
        const FT_Size_Metrics& sm = face_->face->size->metrics;
        // FreeType gives these in 1/64 pixel: 1280 means 20 pixels. The descender is negative, so
        // subtracting it below adds its depth, and a line is at least as tall as ascender to
        // descender.
        m.ascender = float(sm.ascender) / 64.0f;
        m.descender = float(sm.descender) / 64.0f;
        m.line_height = std::max(float(sm.height) / 64.0f, m.ascender - m.descender);
    }
    return m;
}

// Looks the pair up by linear probing and rasterises on a miss. Glyphs the face lacks or the atlas
// had no room for are stored too, so they are not tried again. The index stays valid for good, but
// a reference from glyph() may dangle once a new glyph makes the vector reallocate.
uint32_t Font::glyph_index(uint32_t cp, int px) {
    px = std::clamp(px, kMinPx, kMaxPx);
    uint64_t k = key_of(cp, px);
    size_t mask = keys_.size() - 1;
    for (size_t i = hash_of(k) & mask;; i = (i + 1) & mask) {
        if (keys_[i] == k) return values_[i];
        // An empty slot ends the search. The table is at most half full, so there is always one to
        // stop at.
        if (keys_[i] == 0) break;
    }
    // This has already appended to glyphs_, so the size tested below counts the new glyph although
    // its key is not in the table yet.
    uint32_t idx = rasterise(cp, px);
    if ((glyphs_.size() + 1) * 2 > keys_.size()) {  // keep the table at most half full
        std::vector<uint64_t> old_k(keys_.size() * 2, 0);
        std::vector<uint32_t> old_v(keys_.size() * 2, 0);
        // After the swaps the members are the empty, doubled tables and the locals hold the old
        // entries. The mask has to follow the new size before anything is placed.
        old_k.swap(keys_);
        old_v.swap(values_);
        mask = keys_.size() - 1;
        for (size_t j = 0; j < old_k.size(); ++j)
            if (old_k[j]) {
                size_t i = hash_of(old_k[j]) & mask;
                while (keys_[i]) i = (i + 1) & mask;
                keys_[i] = old_k[j];
                values_[i] = old_v[j];
            }
    }
    // Probed again from the start, since growing may have moved everything since the lookup.
    size_t i = hash_of(k) & mask;
    while (keys_[i]) i = (i + 1) & mask;
    keys_[i] = k;
    values_[i] = idx;
    return idx;
}

// Appends exactly one GlyphInfo whatever happens, so the result is always the last index. If
// loading fails, the entry has zero size and zero advance.
uint32_t Font::rasterise(uint32_t cp, int px) {
    set_size(px);
    FT_Face face = face_->face;
    GlyphInfo g;
    FT_UInt gi = FT_Get_Char_Index(face, cp);
    // Index 0 is the font's own missing-glyph shape; it is loaded and drawn like any other.
    g.missing = gi == 0;
    if (FT_Load_Glyph(face, gi, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) == 0) {
        FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        g.advance = float(slot->advance.x) / 64.0f;
        g.left = int16_t(slot->bitmap_left);
        g.top = int16_t(slot->bitmap_top);
        int w = int(bm.width), h = int(bm.rows);
        // Blank glyphs such as a space skip the atlas and keep their advance with a zero-sized
        // box.
        if (w > 0 && h > 0 && bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
            const uint8_t* src = bm.buffer;
            int pitch = bm.pitch;
            // With a negative pitch the top row lies last in memory. For 3 rows at pitch -8, src
            // moves 16 bytes on, and the atlas then steps back 8 bytes a row.
            if (pitch < 0) src += ptrdiff_t(-pitch) * (h - 1);
            int x = 0, y = 0;
            if (atlas_.add(w, h, src, pitch, x, y)) {
                g.x = int16_t(x);
                g.y = int16_t(y);
                g.w = int16_t(w);
                g.h = int16_t(h);
            } else if (!full_warned_) {
                full_warned_ = true;
                debug_log("The glyph atlas is full (%dx%d); new glyphs are left out", atlas_.width(),
                          atlas_.height());
            }
        }
    }
    glyphs_.push_back(g);
    return uint32_t(glyphs_.size() - 1);
}

}  // namespace qv
