// Bird: the player's bird of Floopy, on a child of the game's root. A tap flaps it while
// a game runs; it tilts up on a flap and down a moment later; the gap of a pipe pair
// scores and a pipe or the ground ends the game. Its body is kinematic outside a game.
#pragma once

#include "platform/core/engine.h"
#include "platform/core/math.h"

namespace qv {

class Floopy;
class Rigidbody;

class Bird : public Behaviour {
public:
    float jumpForce = 1;  // upward impulse of one flap
    float iniDrag = 0;    // the body's drag at the first frame
    Ref<Rigidbody> rig;
    Vec3 tarRot{};  // target tilt, Euler degrees
    Ref<Floopy> game;

    void start() override;
    void update() override;
    void on_trigger_enter(Collider& other) override;
    void visit_refs(RefVisitor& v) override;

private:
    void Jump();
    void Rotation();
    void LookDown();

    TagId coin_tag_ = kUntagged;
    TagId finish_tag_ = kUntagged;
};

}  // namespace qv
