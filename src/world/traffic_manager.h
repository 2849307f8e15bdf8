// TrafficManager: a land's traffic spawner. Sends pool cars in from two spawn points
// while its land is in play, places one obstacle per laying and puts the land's props
// back. It drives no car itself and never makes or destroys objects.
#pragma once

#include <vector>

#include "platform/core/engine.h"

namespace qv {

class TrafficManager : public Behaviour {
public:
    Ref<GameObject> spawnPos1, spawnPos2;
    std::vector<Ref<GameObject>> obstacleSpawn;
    bool HasTraffic = true;
    bool spawnObstacle = true;
    Ref<GameObject> physixParent;
    std::vector<Ref<GameObject>> phyzixObjects;
    Ref<GameObject> spawnedObstacle;

    void awake() override;
    void on_enable() override;
    void start() override;
    void update() override;
    void on_disable() override;
    void visit_refs(RefVisitor& v) override;

    void ActivateSpawning();
    void SpawnObstacle();
    void SpawnRandomCar(GameObject& spot);
    void SetOrGetPhyzixPos(bool Set);
    void BreakupPhyzix();
    void TimedSpawning();

    bool is_activated() const { return activated; }

private:
    std::vector<Vec3> phyzixPos;
    bool activated = false;
    bool recorded_ = false;  // the first-frame step has recorded the props
    Ref<GameObject> player;
};

}  // namespace qv
