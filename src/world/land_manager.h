// LandManager: lays the run's row of lands from MyPoolNew, each with a coin row and, one
// time in five, three power boxes; recycles a land when it touches this object's trigger.
// It never moves itself (TrailPlayer does) and never puts coins or boxes away.
#pragma once

#include "platform/core/engine.h"

namespace qv {

class LandManager : public Behaviour {
public:
    float firstSpawnPos = 0;
    int landsAtStart = 4;
    float bigPerc = 0;
    float midPerc = 0;

    void awake() override;
    void start() override;
    void on_trigger_enter(Collider& other) override;

    void SpawnLand();
    void SpawnCoins(Vec3 posOfLand);
    void SpawnPower(Vec3 pos);

    float current_spawn_pos() const { return currSpawnPos; }

private:
    float currSpawnPos = 0;
    TagId ground_tag_ = kUntagged;
};

// Keeps its object `offset` along z from the run's car (negative: behind), at its own x
// and y. Carries the land manager's trigger; the object needs a kinematic body so that
// the lands' body-less colliders report to it.
class TrailPlayer : public Behaviour {
public:
    float offset = -25;

    void start() override;
    void update() override;

private:
    Ref<GameObject> player;
};

}  // namespace qv
