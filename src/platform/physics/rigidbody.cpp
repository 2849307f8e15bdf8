// Rigidbody: settings and forces, read from and written to Bullet when the body is in the
// simulation and kept in the component otherwise. Never calls game code.
#include "platform/physics/rigidbody.h"

#include <algorithm>
#include <cmath>

#include "platform/core/game_object.h"
#include "platform/physics/physics_internal.h"
#include "platform/physics/physics_world.h"

namespace qv {

using namespace physics_detail;

namespace {

// Component fields are the lasting copy of the body's state, and Bullet's body is the live one
// while it is in the simulation. This check decides between them: an impl may exist without being
// in the world, so both are tested. Readers pick one source, and setters that matter to a running
// body write both. Forces gather in force_acc_ and torque_acc_, while impulses change velocity at
// once. The enable, disable and destroy hooks pass to PhysicsWorld, which must be told of later
// mass or kinematic changes.
bool in_sim(const BodyImpl* b) { return b && b->in_world(); }

// 0 on frozen axes, 1 on free ones; `shift` picks position (1) or rotation (4) bits.
Vec3 free_axes(RigidbodyConstraints c, int shift) {
    // A mask of binary 100 shifted by 1 leaves binary 10, so y is frozen and the result is (1, 0,
    // 1).
    uint32_t bits = uint32_t(c) >> shift;
    return {(bits & 1u) ? 0.0f : 1.0f, (bits & 2u) ? 0.0f : 1.0f, (bits & 4u) ? 0.0f : 1.0f};
}

// Before the body has a shape we know no inertia; a unit cube's stands in.
constexpr float kCubeInertia = 1.0f / 6.0f;

}  // namespace

// [SECTION] BodyImpl

btTransform BodyImpl::object_pose() const { return rb->getWorldTransform() * offset.inverse(); }

// Bullet's factors scale the forces and impulses it applies later. They leave existing velocity
// alone, so set_constraints clears that itself.
void BodyImpl::apply_constraints() {
    rb->setLinearFactor(to_bt(free_axes(owner->constraints_, 1)));
    rb->setAngularFactor(to_bt(free_axes(owner->constraints_, 4)));
}

// Can run again after any change, since each branch both sets and clears the flags it depends on.
// Reads unit_inertia and solids, so those must be current first.
void BodyImpl::configure() {
    btRigidBody& r = *rb;
    // Gravity and damping are applied by the step itself (our damping model, not Bullet's);
    // this also turns Bullet's gyroscopic terms off, which would bypass frozen axes.
    r.setFlags(BT_DISABLE_WORLD_GRAVITY);
    r.setGravity(btVector3(0, 0, 0));
    r.setDamping(0, 0);
    r.setSleepingThresholds(0.1f, 0.1f);
    if (kinematic()) {
        // Zero mass makes the body immovable to contacts. setMassProps also marks a massless body
        // static, so the flags must be corrected after this call.
        r.setMassProps(0, btVector3(0, 0, 0));
        r.setCollisionFlags((r.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT) &
                            ~btCollisionObject::CF_STATIC_OBJECT);
        r.forceActivationState(DISABLE_DEACTIVATION);
    } else {
        float m = owner->mass_;
        // unit_inertia is inertia per kilogram: an axis with 1/6 at 3 kg gets 0.5.
        r.setMassProps(m, unit_inertia * m);
        r.setCollisionFlags(r.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT |
                                                      btCollisionObject::CF_STATIC_OBJECT));
        // setActivationState is ignored while a body is in DISABLE_DEACTIVATION, so a body that
        // was kinematic could never sleep again without the forced call.
        r.forceActivationState(ACTIVE_TAG);
        r.setDeactivationTime(0);
    }
    // The world-space inverse inertia is derived from the mass properties just set; impulses in
    // apply_force read it.
    r.updateInertiaTensor();
    apply_constraints();
    // The first solid collider sets the material for the whole body.
    float f = solids.empty() ? 0.6f : solids[0]->owner->friction();
    float e = solids.empty() ? 0.0f : solids[0]->owner->bounciness();
    // Bullet multiplies the two sides' values; square roots make that a geometric mean.
    r.setFriction(std::sqrt(std::max(f, 0.0f)));
    // With stored roots, bounciness 0.4 against 0.9 multiplies to 0.6. Negative input is raised to
    // 0 so the root stays a number.
    r.setRestitution(std::sqrt(std::max(e, 0.0f)));
}

// [SECTION] Lifecycle

Rigidbody::Rigidbody(const Rigidbody& o)
    : Component(o),
      velocity_(o.velocity_),
      angular_velocity_(o.angular_velocity_),
      mass_(o.mass_),
      drag_(o.drag_),
      angular_drag_(o.angular_drag_),
      max_angular_velocity_(o.max_angular_velocity_),
      constraints_(o.constraints_),
      use_gravity_(o.use_gravity_),
      is_kinematic_(o.is_kinematic_) {}

// The world may already be gone at teardown, hence find() and its null check.
Rigidbody::~Rigidbody() {
    if (impl_)
        if (PhysicsWorld* w = PhysicsWorld::find()) w->destroy_body(*this);
}

// Until the body is actually in the world, setters and forces keep working on the component's
// fields.
void Rigidbody::on_enable() {
    if (PhysicsWorld* w = PhysicsWorld::find()) w->request_body(*this);
}
void Rigidbody::on_disable() {
    if (impl_)
        if (PhysicsWorld* w = PhysicsWorld::find()) w->remove_body(*this);
}
void Rigidbody::on_destroy() {
    if (impl_)
        if (PhysicsWorld* w = PhysicsWorld::find()) w->destroy_body(*this);
}

// [SECTION] State

Vec3 Rigidbody::velocity() const {
    return in_sim(impl_) ? to_qv(impl_->rb->getLinearVelocity()) : velocity_;
}

void Rigidbody::set_velocity(Vec3 v) {
    // Masked before storing, so neither copy holds motion on a frozen axis.
    v = scale(v, free_axes(constraints_, 1));
    velocity_ = v;
    if (in_sim(impl_)) {
        impl_->rb->setLinearVelocity(to_bt(v));
        // Writing a velocity does not wake a sleeping Bullet body by itself.
        if (!is_kinematic_) impl_->rb->activate(true);
    }
}

Vec3 Rigidbody::angular_velocity() const {
    return in_sim(impl_) ? to_qv(impl_->rb->getAngularVelocity()) : angular_velocity_;
}

void Rigidbody::set_angular_velocity(Vec3 w) {
    w = scale(w, free_axes(constraints_, 4));
    angular_velocity_ = w;
    if (in_sim(impl_)) {
        impl_->rb->setAngularVelocity(to_bt(w));
        if (!is_kinematic_) impl_->rb->activate(true);
    }
}

Vec3 Rigidbody::position() const { return transform().position(); }
Quat Rigidbody::rotation() const { return transform().rotation(); }

// Bullet's body frame sits at the centre of mass, which can differ from the object's origin.
// Outside the simulation the origin stands in.
Vec3 Rigidbody::world_center_of_mass() const {
    return in_sim(impl_) ? to_qv(impl_->rb->getCenterOfMassPosition()) : transform().position();
}

// [SECTION] Settings

void Rigidbody::set_mass(float kg) {
    // The floor keeps the divisions by mass finite and avoids zero, which Bullet takes as
    // immovable. A kinematic body only stores the value, for when it turns dynamic.
    mass_ = std::max(kg, 1e-7f);
    if (in_sim(impl_) && !is_kinematic_) PhysicsWorld::current().body_changed(*this);
}

void Rigidbody::set_drag(float d) { drag_ = std::max(d, 0.0f); }
void Rigidbody::set_angular_drag(float d) { angular_drag_ = std::max(d, 0.0f); }
void Rigidbody::set_use_gravity(bool on) { use_gravity_ = on; }

void Rigidbody::set_is_kinematic(bool on) {
    if (is_kinematic_ == on) return;
    is_kinematic_ = on;
    // Forces gathered and moves requested under the old mode must not act under the new one.
    force_acc_ = torque_acc_ = Vec3{};
    if (impl_) impl_->has_move_pos = impl_->has_move_rot = false;
    if (in_sim(impl_)) PhysicsWorld::current().body_changed(*this);
}

void Rigidbody::set_constraints(RigidbodyConstraints c) {
    constraints_ = c;
    Vec3 lf = free_axes(c, 1), af = free_axes(c, 4);
    velocity_ = scale(velocity_, lf);
    angular_velocity_ = scale(angular_velocity_, af);
    if (in_sim(impl_)) {
        impl_->apply_constraints();
        btRigidBody& r = *impl_->rb;
        r.setLinearVelocity(r.getLinearVelocity() * to_bt(lf));
        r.setAngularVelocity(r.getAngularVelocity() * to_bt(af));
    }
}

// [SECTION] Forces

void Rigidbody::apply_force(Vec3 f, Vec3 t, ForceMode mode) {
    // All the public force methods end here, with world-space vectors. The first two modes add to
    // the accumulators, the other two fill dv and dw for the velocity change below.
    if (is_kinematic_) return;
    BodyImpl* b = impl_;
    bool live = in_sim(b);
    Vec3 dv, dw;
    switch (mode) {
        case ForceMode::kForce:
            force_acc_ += f;
            torque_acc_ += t;
            break;
        case ForceMode::kAcceleration: {
            force_acc_ += f * mass_;
            if (live) {
                // Torque that gives angular acceleration t: R * I * R^T * t.
                const btMatrix3x3& basis = b->rb->getWorldTransform().getBasis();
                btVector3 inv = b->rb->getInvInertiaDiagLocal();
                btVector3 local = basis.transpose() * to_bt(t);
                // Bullet keeps inverse inertia, so dividing by it multiplies by inertia: 3 rad/s²
                // with an inverse of 0.5 needs torque 6. An axis with inverse 0 cannot turn and
                // gets none.
                for (int i = 0; i < 3; ++i) local[i] = inv[i] > 0 ? local[i] / inv[i] : 0;
                torque_acc_ += to_qv(basis * local);
            } else {
                torque_acc_ += t * (mass_ * kCubeInertia);
            }
            break;
        }
        case ForceMode::kImpulse:
            dv = f / mass_;
            dw = live ? to_qv(b->rb->getInvInertiaTensorWorld() * to_bt(t))
                      : t / (mass_ * kCubeInertia);
            break;
        case ForceMode::kVelocityChange:
            dv = f;
            dw = t;
            break;
    }
    if (mode == ForceMode::kImpulse || mode == ForceMode::kVelocityChange) {
        // Direct velocity writes bypass Bullet's factors, so frozen axes are masked here.
        dv = scale(dv, free_axes(constraints_, 1));
        dw = scale(dw, free_axes(constraints_, 4));
        if (live) {
            btRigidBody& r = *b->rb;
            r.setLinearVelocity(r.getLinearVelocity() + to_bt(dv));
            r.setAngularVelocity(r.getAngularVelocity() + to_bt(dw));
        } else {
            velocity_ += dv;
            angular_velocity_ += dw;
        }
    }
    if (live) b->rb->activate(true);
}

void Rigidbody::add_force(Vec3 f, ForceMode mode) { apply_force(f, {}, mode); }
void Rigidbody::add_relative_force(Vec3 f, ForceMode mode) {
    apply_force(transform().rotation() * f, {}, mode);
}
void Rigidbody::add_torque(Vec3 t, ForceMode mode) { apply_force({}, t, mode); }
void Rigidbody::add_relative_torque(Vec3 t, ForceMode mode) {
    apply_force({}, transform().rotation() * t, mode);
}
void Rigidbody::add_force_at_position(Vec3 f, Vec3 p, ForceMode mode) {
    // The lever arm starts at the centre of mass: a force of 3 along y applied 2 m along x gives
    // torque 6 about z.
    apply_force(f, cross(p - world_center_of_mass(), f), mode);
}

void Rigidbody::add_explosion_force(float force, Vec3 centre, float radius, float upwards_modifier,
                                    ForceMode mode) {
    Vec3 com = world_center_of_mass();
    float dist = distance(com, centre);
    // Distance uses the real centre; only the direction uses the lowered one. Force 100 with
    // radius 10 at distance 4 pushes with 60.
    if (radius > 0 && dist >= radius) return;
    float falloff = radius > 0 ? 1.0f - dist / radius : 1.0f;
    Vec3 dir = normalize(com - (centre - Vec3::up() * upwards_modifier));
    // When the two points coincide there is no direction, so the push goes up.
    if (dir == Vec3{}) dir = Vec3::up();
    apply_force(dir * (force * falloff), {}, mode);
}

// [SECTION] Moving kinematic bodies

void Rigidbody::move_position(Vec3 p) {
    if (is_kinematic_ && in_sim(impl_)) {
        // Held for the step to take; a second call before then replaces the first target. The flag
        // is separate because every position is a valid target.
        impl_->move_pos = p;
        impl_->has_move_pos = true;
    } else {
        transform().set_position(p);
    }
}

void Rigidbody::move_rotation(Quat q) {
    if (is_kinematic_ && in_sim(impl_)) {
        impl_->move_rot = normalize(q);
        impl_->has_move_rot = true;
    } else {
        transform().set_rotation(q);
    }
}

// [SECTION] Sleep

void Rigidbody::sleep() {
    // A kinematic body must stay in DISABLE_DEACTIVATION, which the forced state below would
    // overwrite.
    if (!in_sim(impl_) || is_kinematic_) return;
    btRigidBody& r = *impl_->rb;
    r.setLinearVelocity(btVector3(0, 0, 0));
    r.setAngularVelocity(btVector3(0, 0, 0));
    r.forceActivationState(ISLAND_SLEEPING);
    // Forces gathered earlier are dropped too, so they cannot act after a later wake.
    force_acc_ = torque_acc_ = Vec3{};
}

void Rigidbody::wake_up() {
    if (in_sim(impl_) && !is_kinematic_) impl_->rb->activate(true);
}

bool Rigidbody::is_sleeping() const {
    // A body Bullet has only marked as wanting to sleep still counts as awake.
    return in_sim(impl_) && !is_kinematic_ && impl_->rb->getActivationState() == ISLAND_SLEEPING;
}

}  // namespace qv
