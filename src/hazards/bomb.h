// Bomb: launches itself along its aim each time it is switched on and vanishes on its
// first contact. Blade: spins fast about the road's axis and swings from side to side.
// Both move only themselves (the bomb by one impulse, the blade by its transform).
#pragma once

#include "platform/core/engine.h"

namespace qv {

class Rigidbody;

class Bomb : public Behaviour {
public:
    Ref<GameObject> aim;

    void awake() override;
    void on_enable() override;
    void on_collision_enter(const Collision& c) override;
    void visit_refs(RefVisitor& v) override;

private:
    Ref<Rigidbody> rig;
};

class Blade : public Behaviour {
public:
    Ref<GameObject> blade;
    float speed = 2;  // swing rate, radians per second

    void update() override;
    void visit_refs(RefVisitor& v) override { v(blade); }

    float phase() const { return f; }

private:
    float f = 0;
};

}  // namespace qv
