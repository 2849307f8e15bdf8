// UTF-8 text laid out into glyph boxes: size, alignment, wrapping (at spaces, and between
// CJK characters except before closing punctuation). Buffers keep their capacity.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/ui/font.h"

namespace qv {

enum class TextAlign : uint8_t {
    kUpperLeft, kUpperCenter, kUpperRight,
    kMiddleLeft, kMiddleCenter, kMiddleRight,
    kLowerLeft, kLowerCenter, kLowerRight,
};

// One glyph's box, pixels from the layout box's bottom-left corner, y up.
struct LaidGlyph {
    float x = 0, y = 0;
    uint32_t glyph = 0;  // index in the font's table
};

struct TextLayoutParams {
    int px = 32;                  // raster size
    float box_w = 0, box_h = 0;   // pixels at that size
    TextAlign align = TextAlign::kMiddleCenter;
    bool wrap = true;
    float line_spacing = 1.0f;
};

struct TextExtent {
    float width = 0, height = 0;  // of the widest line and all lines
    int lines = 0;
};

// Decodes one code point at s[i] and moves i past it; bad bytes read as U+FFFD.
uint32_t next_codepoint(std::string_view s, size_t& i);
bool is_cjk(uint32_t cp);

class TextLayouter {
public:
    // Replaces `out` with the glyphs of `utf8` (spaces leave no glyph).
    TextExtent layout(Font& font, std::string_view utf8, const TextLayoutParams& p, std::vector<LaidGlyph>& out);

private:
    struct Line {
        size_t begin, end;
        float width;
    };
    std::vector<uint32_t> cps_;
    std::vector<uint32_t> glyphs_;
    std::vector<float> advances_;
    std::vector<Line> lines_;
};

}  // namespace qv
