// The scene loader's loading overlay: a cover that slides in and out on "LoadingIn" and
// "LoadingOut", drawn above every scene.
#pragma once

#include "platform/core/world.h"

namespace qv {

void build_loading_overlay(World& w, GameObject& scene_loader);

}  // namespace qv
