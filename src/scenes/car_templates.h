// Builds the ten run car templates under one template root that survives scene loads.
#pragma once

#include <vector>

#include "platform/core/world.h"

namespace qv {

class SoundSet;

struct CarTemplates {
    GameObject* root = nullptr;
    std::vector<GameObject*> cars;  // garage order
};

CarTemplates build_car_templates(World& w, const SoundSet& sounds);

}  // namespace qv
