// ConstantForce: forces and torques added to the object's own Rigidbody on every physics
// step while enabled. Does nothing on an object without a Rigidbody.
#pragma once

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace qv {

class Rigidbody;

class ConstantForce final : public Component {
public:
    ConstantForce() = default;
    ConstantForce(const ConstantForce& o)
        : Component(o), force(o.force), relative_force(o.relative_force), torque(o.torque),
          relative_torque(o.relative_torque) {}

    Vec3 force;            // N, world axes
    Vec3 relative_force;   // N, the object's axes
    Vec3 torque;           // N·m, world axes
    Vec3 relative_torque;  // N·m, the object's axes

    void on_enable() override;
    void on_disable() override;

    // Called by the physics step.
    void apply();

private:
    friend class PhysicsWorld;
    Rigidbody* body_ = nullptr;  // found at enable; same object, so it cannot outlive us
    int slot_ = -1;
};

}  // namespace qv
