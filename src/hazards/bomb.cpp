// Bomb and Blade.
#include "hazards/bomb.h"

#include <cmath>

#include "platform/physics/rigidbody.h"

namespace qv {

void Bomb::visit_refs(RefVisitor& v) {
    v(aim);
    v(rig);
}

void Bomb::awake() { rig = game_object().get_component<Rigidbody>(); }

void Bomb::on_enable() {
    // The rigidbody is looked up in awake; without one the bomb neither turns nor launches.
    if (!rig) return;
    // The turn must come before the push, which follows the forward direction this leaves.
    if (aim) transform().set_rotation(aim->transform().rotation());
    rig->add_force(transform().forward() * 5, ForceMode::kImpulse);
}

void Bomb::on_collision_enter(const Collision&) { game_object().set_active(false); }

void Blade::update() {
    if (!blade) return;
    float dt = game_time().delta_time();
    Transform& b = blade->transform();
    b.set_rotation(Quat::angle_axis(500 * dt, Vec3::forward()) * b.rotation());
    Vec3 p = b.local_position();
    // The sine is read before the phase moves on, so the swing starts at x = 0.
    b.set_local_position({1.8f * std::sin(f), p.y, p.z});
    f += dt * speed;
}

}  // namespace qv
