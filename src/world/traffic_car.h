// TrafficCar: one pool traffic car. Rolls straight ahead by moving its transform while
// alive; physics owns it from an explosion until the next enabling. Hides itself to
// return to the pool; never destroys itself.
#pragma once

#include <vector>

#include "platform/core/engine.h"

namespace qv {

class Rigidbody;

class TrafficCar : public Behaviour {
public:
    std::vector<Ref<GameObject>> allWheels;
    bool IsAlive = true;
    float wheelSpeed = 1;
    Ref<GameObject> fire;

    void awake() override;
    void on_enable() override;
    void start() override;
    void update() override;
    void on_collision_enter(const Collision& c) override;
    void visit_refs(RefVisitor& v) override;

    void Explode(Vec3 pos);
    void Sleep();
    void SetToFire();
    void CheckDist();
    void MoveForward();
    void WheelRot();
    void SetSpeed();

    float current_speed() const { return speed; }

private:
    float speed = 0;
    Ref<GameObject> player;
    Ref<Rigidbody> rig;
    float drag = 0, angDrag = 0;
    TagId wall_tag_ = kUntagged;
    TagId missile_tag_ = kUntagged;
};

}  // namespace qv
