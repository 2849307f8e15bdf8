// Scene-wide look: hemisphere ambient, fog, the sky gradient and how far shadows reach.
// Scene data sets it while building; the render system resets it before each scene load.
#pragma once

#include "platform/render/render_types.h"

namespace qv {

struct RenderSettings {
    AmbientDesc ambient;
    FogDesc fog;
    SkyDesc sky;
    float shadow_distance = 90.0f;  // world units from the camera; shadows fade before it
};

}  // namespace qv
