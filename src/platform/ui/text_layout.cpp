// Line breaking and placement. Pen positions snap to whole pixels so text at its raster
// size lands on the pixel grid and stays crisp.
#include "platform/ui/text_layout.h"

#include <cmath>

namespace qv {

// Turns UTF-8 text into placed glyph boxes in three passes: decoding into parallel arrays of code
// points, glyph indices and advances, cutting those into lines, then placing each line in the box.
// Lines are index ranges into the arrays, so breaking copies no text. The arrays belong to the
// layouter and are cleared at each call, so one layouter does one layout at a time. The decoder
// reads a byte before any check, so i must be below the text's size.
uint32_t next_codepoint(std::string_view s, size_t& i) {
    auto byte = [&](size_t k) { return uint8_t(s[k]); };
    uint8_t c = byte(i++);
    if (c < 0x80) return c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0 || c >= 0xF8) return 0xFFFD;
    uint32_t cp = c & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        // The offending byte stays unread and decoding resumes on it: a cut-off sequence before
        // 'A' gives U+FFFD, then 'A'.
        if (i >= s.size() || (byte(i) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (byte(i++) & 0x3F);
    }
    static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // Overlong forms fail the minimum: 0xC0 0x80 decodes to 0, below the 0x80 that two bytes must
    // reach.
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    return cp;
}

bool is_cjk(uint32_t cp) {
    return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7AF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x20000 && cp <= 0x2FFFF);
}

namespace {
// Marks that must not begin a line.
bool no_break_before(uint32_t cp) {
    switch (cp) {
        case 0xFF0C: case 0x3002: case 0x3001: case 0xFF1A: case 0xFF1B: case 0xFF01: case 0xFF1F:
        case 0xFF09: case 0x300D: case 0x300F: case 0x300B: case 0x3009: case 0x3011: case 0x2026:
        case ',': case '.': case ':': case ';': case '!': case '?': case ')': case ']': case '}': case '%':
            return true;
        default:
            return false;
    }
}
bool is_space(uint32_t cp) { return cp == ' ' || cp == '\t' || cp == 0x3000; }
}  // namespace

TextExtent TextLayouter::layout(Font& font, std::string_view s, const TextLayoutParams& p,
                                std::vector<LaidGlyph>& out) {
    out.clear();
    cps_.clear();
    glyphs_.clear();
    advances_.clear();
    lines_.clear();
    for (size_t i = 0; i < s.size();) {
        uint32_t cp = next_codepoint(s, i);
        if (cp == '\r') continue;
        cps_.push_back(cp);
        // A newline keeps a slot in each array, with no advance, so that one index serves all
        // three.
        uint32_t g = cp == '\n' ? 0 : font.glyph_index(cp, p.px);
        glyphs_.push_back(g);
        advances_.push_back(cp == '\n' ? 0.0f : std::round(font.glyph(g).advance));
    }
    const size_t n = cps_.size();
    // [SECTION] Lines.
    const bool wrap = p.wrap && p.box_w > 0;
    size_t begin = 0;
    // Runs at begin == n as well, so empty text has one line and "a\n" has an empty second one.
    while (begin <= n) {
        float width = 0;
        size_t i = begin, brk = 0;  // brk: the last place this line may end (0: none yet)
        bool hard = false;
        for (; i < n; ++i) {
            uint32_t cp = cps_[i];
            if (cp == '\n') {
                hard = true;
                break;
            }
            if (i > begin) {
                uint32_t prev = cps_[i - 1];
                if ((is_space(prev) || ((is_cjk(cp) || is_cjk(prev)) && !is_space(cp))) && !no_break_before(cp))
                    brk = i;
            }
            // Spaces may hang past the edge because they are trimmed from the width. Testing i >
            // begin gives each line at least one character, so the loop still advances in a box
            // narrower than a glyph.
            if (wrap && i > begin && !is_space(cp) && width + advances_[i] > p.box_w + 0.5f) break;
            width += advances_[i];
        }
        size_t end = i;
        size_t next = i;
        if (hard) {
            next = i + 1;
        } else if (i < n) {  // wrapped
            // With no break place found, end stays at i and a long word is cut where the box ends.
            if (brk > begin) end = next = brk;
        }
        float w = 0;
        size_t last = end;
        while (last > begin && is_space(cps_[last - 1])) --last;  // trailing spaces do not count
        for (size_t k = begin; k < last; ++k) w += advances_[k];
        lines_.push_back({begin, last, w});
        if (!hard && i >= n) break;
        begin = next;
        while (!hard && begin < n && is_space(cps_[begin])) ++begin;  // nor leading ones after a wrap
        if (begin >= n && !hard) break;
    }
    // [SECTION] Placement.
    FontMetrics m = font.metrics(p.px);
    const float line_h = std::round(m.line_height * p.line_spacing);
    const float block_h = float(lines_.size() - 1) * line_h + (m.ascender - m.descender);
    // The enum runs row by row: kLowerCenter is 7, which gives column 1 and row 2.
    const int col = int(p.align) % 3, row = int(p.align) / 3;
    // The block's top edge, measured up from the box's bottom: a box of 100 and a block of 40 give
    // 100, 70 or 40.
    float top = row == 0 ? p.box_h : row == 1 ? (p.box_h + block_h) * 0.5f : block_h;
    TextExtent ext;
    ext.lines = int(lines_.size());
    ext.height = block_h;
    for (size_t li = 0; li < lines_.size(); ++li) {
        const Line& l = lines_[li];
        ext.width = std::max(ext.width, l.width);
        float baseline = std::round(top - m.ascender - float(li) * line_h);
        float pen = col == 0 ? 0.0f : col == 1 ? (p.box_w - l.width) * 0.5f : p.box_w - l.width;
        pen = std::round(pen);
        for (size_t k = l.begin; k < l.end; ++k) {
            const GlyphInfo& g = font.glyph(glyphs_[k]);
            if (g.w > 0) out.push_back({pen + float(g.left), baseline + float(g.top) - float(g.h), glyphs_[k]});
            pen += advances_[k];
        }
    }
    return ext;
}

}  // namespace qv
