// Effect offsets in pixels.
#include "platform/ui/outline.h"

namespace qv {

int Shadow::offsets(Vec2 scale, Vec2 out[8]) const {
    out[0] = {effect_distance.x * scale.x, effect_distance.y * scale.y};
    return 1;
}

int Outline::offsets(Vec2 scale, Vec2 out[8]) const {
    float dx = effect_distance.x * scale.x, dy = effect_distance.y * scale.y;
    // Diagonals pulled in a little, so the rim is as thick all round.
    float ex = dx * 0.7071f, ey = dy * 0.7071f;
    const Vec2 o[8] = {{dx, 0}, {-dx, 0}, {0, dy}, {0, -dy}, {ex, ey}, {-ex, ey}, {ex, -ey}, {-ex, -ey}};
    for (int i = 0; i < 8; ++i) out[i] = o[i];
    return 8;
}

}  // namespace qv
