// BiomeFx: marks a stretch of land with the colours the car's sand spray and skids take
// while its body is inside this object's trigger (tagged "Biome"). Data only.
#pragma once

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace qv {

class BiomeFx : public Behaviour {
public:
    Color sandColor{0.91f, 0.82f, 0.60f, 1};
    Color skidColor{0.55f, 0.45f, 0.30f, 0.8f};
};

}  // namespace qv
