// Rigidbody: a body the physics step moves (dynamic) or that follows its transform
// (kinematic). Angles are radians here, unlike the rest of the engine: rates are rad/s.
#pragma once

#include "platform/core/component.h"
#include "platform/physics/physics_types.h"

namespace qv {

namespace physics_detail {
struct BodyImpl;
}

class Rigidbody final : public Component {
public:
    Rigidbody() = default;
    // Copies carry settings and velocity only, never the source's Bullet body.
    Rigidbody(const Rigidbody& o);
    ~Rigidbody() override;

    // [SECTION] State. Readable and settable while inactive; kept across deactivation.
    Vec3 velocity() const;                 // m/s, world
    void set_velocity(Vec3 v);
    Vec3 angular_velocity() const;         // rad/s, world
    void set_angular_velocity(Vec3 w);
    // The body's pose (the transform's, written back after each step for dynamic bodies).
    Vec3 position() const;
    Quat rotation() const;
    Vec3 world_center_of_mass() const;

    // [SECTION] Settings.
    float mass() const { return mass_; }   // kg
    void set_mass(float kg);
    // Damping: every step velocity *= 1 / (1 + drag * step); the same for angular_drag.
    float drag() const { return drag_; }
    void set_drag(float d);
    float angular_drag() const { return angular_drag_; }
    void set_angular_drag(float d);
    bool use_gravity() const { return use_gravity_; }
    void set_use_gravity(bool on);
    // Kinematic bodies follow their transform (or move_position) and ignore forces.
    // Switching either way keeps the pose.
    bool is_kinematic() const { return is_kinematic_; }
    void set_is_kinematic(bool on);
    RigidbodyConstraints constraints() const { return constraints_; }
    void set_constraints(RigidbodyConstraints c);
    // Spin is clamped to this after each step (rad/s).
    float max_angular_velocity() const { return max_angular_velocity_; }
    void set_max_angular_velocity(float w) { max_angular_velocity_ = w; }

    // [SECTION] Forces. Ignored by kinematic bodies. kForce and kAcceleration act over the
    // next step; kImpulse and kVelocityChange change the velocity at once. Each wakes the body.
    void add_force(Vec3 f, ForceMode mode = ForceMode::kForce);
    void add_relative_force(Vec3 f, ForceMode mode = ForceMode::kForce);  // local axes
    void add_torque(Vec3 t, ForceMode mode = ForceMode::kForce);
    void add_relative_torque(Vec3 t, ForceMode mode = ForceMode::kForce);
    void add_force_at_position(Vec3 f, Vec3 world_point, ForceMode mode = ForceMode::kForce);
    // A push away from `centre`, falling off linearly with distance to the centre of mass:
    // full at the centre, zero at `radius` and beyond (radius 0: full everywhere). The
    // direction is taken from the centre lowered by `upwards_modifier` metres. Applied at
    // the centre of mass, so it adds no spin.
    void add_explosion_force(float force, Vec3 centre, float radius, float upwards_modifier = 0,
                             ForceMode mode = ForceMode::kForce);

    // [SECTION] Moving kinematic bodies with a velocity others feel (taken at the next step;
    // the transform follows). On a dynamic body these teleport it.
    void move_position(Vec3 p);
    void move_rotation(Quat q);

    // [SECTION] Sleep.
    void sleep();
    void wake_up();
    bool is_sleeping() const;

    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;

    physics_detail::BodyImpl* impl() const { return impl_; }

private:
    friend struct physics_detail::BodyImpl;
    friend class PhysicsWorld;

    void apply_force(Vec3 f, Vec3 torque, ForceMode mode);

    // Authoritative while the body is not in the simulation; copied in and out of Bullet.
    Vec3 velocity_;
    Vec3 angular_velocity_;
    // Forces and torques gathered for the next step (world).
    Vec3 force_acc_;
    Vec3 torque_acc_;
    float mass_ = 1.0f;
    float drag_ = 0.0f;
    float angular_drag_ = 0.05f;
    float max_angular_velocity_ = 7.0f;
    RigidbodyConstraints constraints_ = RigidbodyConstraints::kNone;
    bool use_gravity_ = true;
    bool is_kinematic_ = false;
    physics_detail::BodyImpl* impl_ = nullptr;
};

}  // namespace qv
