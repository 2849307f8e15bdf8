// The game's scenes by build index: 0 start-up, 1 menu, 2 run.
#pragma once

namespace qv {
class Engine;
class SoundSet;

// What the command line asks of the game.
struct GameSetup {
    int selected_car = -1;
    const SoundSet* sounds = nullptr;
    bool invincible = false;  // every car's `immortal`
};

void register_scenes(Engine& engine, const GameSetup& setup);

}  // namespace qv
