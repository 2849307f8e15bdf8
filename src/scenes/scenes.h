// The game's scenes by build index: 0 start-up, 1 menu, 2 run.
#pragma once

namespace qv {
class Engine;
class SoundSet;

// What the command line asks of the game.
struct GameSetup {
    int selected_car = -1;          // --car: drive this one whatever the garage selected
    bool play = false;              // --play: the first menu starts a run at once
    bool play_every_visit = false;  // the bot: every menu starts a run at once
    const SoundSet* sounds = nullptr;
    bool invincible = false;  // every car's `immortal`
    bool floopy = false;  // the menu opens at the Floopy arcade
};

void register_scenes(Engine& engine, const GameSetup& setup);

}  // namespace qv
