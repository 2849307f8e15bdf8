// The run's HUD: counters, hold buttons, power icon, pause menu, game-over screen.
#pragma once

#include "platform/core/world.h"

namespace qv {

class Button;
class SoundSet;

// The HUD objects the run manager animates at game over.
struct RunHud {
    GameObject* doubler = nullptr;
    GameObject* newBest = nullptr;
    GameObject* shareImage = nullptr;
    Button* cam_button = nullptr;  // bound to the camera rig's view change
};

RunHud build_run_hud(World& w, const SoundSet& sounds);

}  // namespace qv
