// TrafficManager. States: waiting (never disabled), running, disabled, switched off.
#include "world/traffic_manager.h"

#include "platform/core/log.h"
#include "platform/physics/rigidbody.h"
#include "world/my_pool_new.h"

namespace qv {

void TrafficManager::visit_refs(RefVisitor& v) {
    v(spawnPos1);
    v(spawnPos2);
    v(obstacleSpawn);
    v(physixParent);
    v(phyzixObjects);
    v(spawnedObstacle);
    v(player);
}

// Room for the props' positions now, so the first frame of a copy deep into a run
// fills it without touching the heap.
void TrafficManager::awake() { phyzixPos.reserve(phyzixObjects.size()); }

void TrafficManager::start() {
    MyPoolNew* pool = MyPoolNew::poolNew;
    // Switched off: the disable step runs now; the props are still recorded below.
    if (pool && !pool->traffic) set_enabled(false);
    player = pool::run_player();
    phyzixPos.assign(phyzixObjects.size(), Vec3{});
    SetOrGetPhyzixPos(false);
    recorded_ = true;
    BreakupPhyzix();
}

void TrafficManager::update() {
    if (!HasTraffic || activated || !player) return;
    if (transform().position().z - player->transform().position().z < 30) {
        ActivateSpawning();
        activated = true;
    }
}

void TrafficManager::on_enable() {
    if (!activated) return;
    // A copy's first laying comes before its first frame, where the master switch would
    // turn it off: it must not send cars on a road meant to be empty.
    MyPoolNew* pool = MyPoolNew::poolNew;
    if (!pool || pool->traffic) {
        SpawnObstacle();
        ActivateSpawning();
    }
    if (recorded_) {
        SetOrGetPhyzixPos(true);
        BreakupPhyzix();
    }
}

void TrafficManager::on_disable() {
    if (spawnedObstacle) spawnedObstacle->set_active(false);
    scheduler().cancel_invoke(*this);
    activated = true;
}

void TrafficManager::ActivateSpawning() {
    if (spawnPos1) SpawnRandomCar(*spawnPos1);
    if (spawnPos2) SpawnRandomCar(*spawnPos2);
    scheduler().invoke(this, &TrafficManager::TimedSpawning, "TimedSpawning", rng().range(1.0f, 2.0f));
}

void TrafficManager::TimedSpawning() {
    scheduler().invoke(this, &TrafficManager::TimedSpawning, "TimedSpawning", rng().range(2.0f, 3.0f));
    Ref<GameObject>& spot = rng().range(0, 2) == 1 ? spawnPos2 : spawnPos1;
    if (spot) SpawnRandomCar(*spot);
}

void TrafficManager::SpawnRandomCar(GameObject& spot) {
    GameObject* car = MyPoolNew::poolNew ? MyPoolNew::poolNew->GetRandomCar() : nullptr;
    if (!car) {
        debug_log("No Car");
        return;
    }
    // Already active: its enable step ran before it is moved here.
    car->transform().set_rotation(spot.transform().rotation());
    car->transform().set_position(spot.transform().position());
}

void TrafficManager::SpawnObstacle() {
    if (!spawnObstacle || obstacleSpawn.empty()) return;
    int a = rng().range(0, int(obstacleSpawn.size()));
    GameObject* obs = MyPoolNew::poolNew ? MyPoolNew::poolNew->GetObstacle() : nullptr;
    if (!obs) return;
    Vec3 p = obstacleSpawn[size_t(a)]->transform().position();
    // Obstacles named "A..." block the middle of the road whatever the spot's x.
    const std::string& name = obs->name();
    if (!name.empty() && name[0] == 'A') p.x = 0;
    obs->transform().set_position(p);
    obs->set_active(true);
    spawnedObstacle = obs;
}

void TrafficManager::SetOrGetPhyzixPos(bool Set) {
    if (Set) {
        Transform* parent = physixParent ? &physixParent->transform() : nullptr;
        for (size_t i = 0; i < phyzixObjects.size() && i < phyzixPos.size(); ++i) {
            GameObject* prop = phyzixObjects[i].get();
            if (!prop) continue;
            prop->transform().set_parent(parent);
            prop->transform().set_local_position(phyzixPos[i]);
            if (Rigidbody* rb = prop->get_component<Rigidbody>()) rb->set_velocity(Vec3{});
            prop->set_active(true);
        }
        return;
    }
    MyPoolNew* pool = MyPoolNew::poolNew;
    for (size_t i = 0; i < phyzixObjects.size(); ++i) {
        GameObject* prop = phyzixObjects[i].get();
        if (!prop) continue;
        phyzixPos[i] = prop->transform().local_position();
        if (pool) pool->physicsObjects.emplace_back(prop);
    }
}

void TrafficManager::BreakupPhyzix() {
    for (const Ref<GameObject>& r : phyzixObjects)
        if (GameObject* prop = r.get()) prop->transform().set_parent(nullptr);
}

}  // namespace qv
