// ConstantForce: adds its forces to the object's Rigidbody before every physics step.
#include "platform/physics/constant_force.h"

#include "platform/core/game_object.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace qv {

// Registered with the physics world only while enabled, it combines its world-axis and object-axis
// vectors into one world force and one world torque for its object's body whenever apply() runs.
void ConstantForce::on_enable() {
    if (PhysicsWorld* w = PhysicsWorld::find()) w->add_constant_force(*this, slot_);
}

void ConstantForce::on_disable() {
    if (PhysicsWorld* w = PhysicsWorld::find()) w->remove_constant_force(slot_);
}

void ConstantForce::apply() {
    if (!body_) body_ = game_object().get_component<Rigidbody>();
    if (!body_ || body_->is_kinematic()) return;
    Quat r = transform().rotation();
    Vec3 f = force + r * relative_force;
    Vec3 t = torque + r * relative_torque;
    // World and relative parts can cancel, so the sum is tested, not the fields.
    if (!(f == Vec3{})) body_->add_force(f);
    if (!(t == Vec3{})) body_->add_torque(t);
}

}  // namespace qv
