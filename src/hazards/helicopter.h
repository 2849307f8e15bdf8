// Helicopter: called by the third character run over. Keeps station above and ahead of
// the car, turns to it with its nose dipped at most 20 degrees, spins its rotor and fires
// its one rocket at the car every three seconds until its delayed calls are cancelled.
// Rocket: flies straight to a point near where the car was and blows up on any contact.
#pragma once

#include "platform/core/engine.h"

namespace qv {

class Rocket;

class Helicopter : public Behaviour {
public:
    float speed = 2;        // station-keeping blend rate, per second
    float wingSpeed = 4;    // rotor spin, degrees per second
    float bombSpeed = 10;   // rocket speed, units per second
    Ref<GameObject> wings;
    Ref<Rocket> bomb;

    void start() override;
    void update() override;
    void visit_refs(RefVisitor& v) override;

    void FollowCar();
    void Rotation();
    void RotateWings();
    void FireBomb();

private:
    Ref<GameObject> player;
};

class Rocket : public Behaviour {
public:
    void SetTarget(Vec3 target_, float speed_);
    void update() override;
    void on_collision_enter(const Collision& c) override;

    Vec3 aim_point() const { return target; }

private:
    Vec3 target{};
    float speed = 0;
};

}  // namespace qv
