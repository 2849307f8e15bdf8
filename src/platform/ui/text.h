// Text: a UTF-8 label (size, colour, alignment, wrapping) drawn from the glyph atlas.
// Setting the same text again costs nothing; a new one reuses the string's capacity.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/graphic.h"
#include "platform/ui/text_layout.h"

namespace qv {

class Text : public Graphic {
public:
    Text();
    const std::string& text() const { return text_; }
    // Reuses the string's capacity: HUD counters set their text every frame.
    void set_text(std::string_view s);
    float font_size = 36;  // canvas units
    TextAlign alignment = TextAlign::kMiddleCenter;
    bool wrap = true;
    float line_spacing = 1.0f;
    // Size of the last layout, in canvas units.
    Vec2 rendered_size() const { return rendered_; }

    void prepare(const UiDrawContext& ctx) override;
    void emit(const UiDrawContext& ctx) override;

private:
    std::string text_;
    std::vector<LaidGlyph> glyphs_;
    Vec2 rendered_{};
    uint32_t version_ = 1;
    // What the cached layout was made for.
    uint32_t laid_version_ = 0;
    int laid_px_ = 0;
    float laid_w_ = -1, laid_h_ = -1;
    TextAlign laid_align_ = TextAlign::kMiddleCenter;
    bool laid_wrap_ = true;
    float laid_spacing_ = 1;
    float ratio_ = 1;  // drawn pixels per raster pixel
};

}  // namespace qv
