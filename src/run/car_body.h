// CarBody: the trigger on the car's body collider. Sorts everything the car touches by
// tag (deaths, jump pads, coins, power boxes, trees, people, biomes, the best marker) and
// runs the craze meter. It never moves the car; CarController does that.
#pragma once

#include "platform/core/engine.h"

namespace qv {

class CarController;

class CarBody : public Behaviour {
public:
    Ref<CarController> controller;

    void awake() override;
    void start() override;
    void update() override;
    void on_trigger_enter(Collider& other) override;
    void on_trigger_exit(Collider& other) override;
    void visit_refs(RefVisitor& v) override { v(controller); }

    void IncreaseCrazyPow();
    void GoCrazy();
    void ReduceCraziness();
    void SelectPowerUp();

    // [SECTION] Read by others (the near-miss sensor, the dump, tests).
    float craze_power() const { return crazePower; }
    bool can_go_crazy() const { return CanGoCrazy; }
    int npcs_killed() const { return npcsKilled; }

private:
    void hit_traffic(GameObject& other);
    void hit_train(GameObject& other);

    float crazePower = 0;
    float crazePowerDrain = 10;
    bool CanGoCrazy = true;
    int npcsKilled = 0;

    struct Tags {
        TagId traffic, train, jump, coin, pick, hole, tree, npc, biome, best;
    } tag_{};
};

}  // namespace qv
