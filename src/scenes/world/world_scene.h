// The streamed world of the run scene: land, pickup, missile and traffic templates, the
// pools, the land manager and its trailing trigger. Builds objects; runs no game logic.
#pragma once

#include <vector>

#include "platform/core/world.h"
#include "scenes/world/world_assets.h"

namespace qv {

class LandManager;
class SoundSet;
class MyPoolNew;

// Tuning of the streamed world; see the report in the run scene's notes for the why.
struct WorldOptions {
    int landsAtStart = 8;       // about 200 units of road: past the fog at any time
    float firstSpawnPos = -24;  // road behind the car and the camera at the start
    float bigPerc = 35;         // 35 % big, 35 % mid, 30 % small
    float midPerc = 70;
    int landPoolAmount = 7;     // landsAtStart - 1: a template's block alone holds every land in play
    int carsPerModel = 5;       // 8 models: 40 cars; 32 ran out once in a 30-minute soak
    int coins = 64;             // 8 lands x 7 coins + a land's worth for the check's lag
    int powerBoxes = 24;        // every land in play with its triple
    bool traffic = true;
    float triggerOffset = -25;  // the recycling trigger trails the car by this much
    const SoundSet* sounds = nullptr;  // the hazards' and props' clips; none: silent
};

struct WorldTemplates {
    std::vector<GameObject*> big, mid, small;
    GameObject* coin = nullptr;
    GameObject* power_box = nullptr;
    GameObject* missile = nullptr;
};

struct WorldScene {
    WorldTemplates templates;
    MyPoolNew* pool = nullptr;
    LandManager* lands = nullptr;
    std::vector<GameObject*> cars;
    std::vector<GameObject*> obstacles;
};

// The land, coin, power-box and missile templates (they never enter play themselves).
WorldTemplates build_world_templates(World& w, const WorldAssets& assets, const SoundSet* sounds = nullptr);
// Ready-placed, hidden traffic cars: `per_model` of each of the eight models.
std::vector<GameObject*> build_traffic_cars(World& w, const WorldAssets& assets, int per_model);
// The five obstacles the spawners may place ("A..." ones are centred on the road).
std::vector<GameObject*> build_obstacles(World& w, const WorldAssets& assets);

// Everything above plus the pool, the land manager and the layer rules, into the scene
// being built. Call it from the run scene's builder after the GameManager object is made
// (the pool finds the car by its tag at creation).
WorldScene add_world_to_run_scene(World& w, const WorldOptions& options = {});
WorldScene add_world_to_run_scene(World& w, const WorldAssets& assets, const WorldOptions& options);

}  // namespace qv
