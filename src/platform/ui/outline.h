// Shadow and Outline: copies of a widget's quads drawn behind it, offset and recoloured
// (one copy for a shadow, eight round the rim for an outline).
#pragma once

#include "platform/ui/graphic.h"

namespace qv {

// Copies of a widget's quads drawn behind it, offset and recoloured.
class GraphicEffect : public Behaviour {
public:
    Color effect_color{0, 0, 0, 0.5f};
    Vec2 effect_distance{2, -2};  // canvas units
    bool use_graphic_alpha = true;
    Color color() const { return effect_color; }
    void set_color(Color c) { effect_color = c; }
    void set_effect_color(Color c) { effect_color = c; }
    // Offsets in pixels for a widget at `scale`; returns how many.
    virtual int offsets(Vec2 scale, Vec2 out[8]) const = 0;
};

class Shadow : public GraphicEffect {
public:
    int offsets(Vec2 scale, Vec2 out[8]) const override;
};

// Eight copies around the widget: a solid rim on text of any weight.
class Outline : public GraphicEffect {
public:
    Outline() {
        effect_color = {0, 0, 0, 1};
        effect_distance = {3, 3};
    }
    int offsets(Vec2 scale, Vec2 out[8]) const override;
};

}  // namespace qv
