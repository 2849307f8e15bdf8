// Colliders: box, sphere and capsule shapes in the object's local units, scaled with it.
// A collider joins the nearest Rigidbody at or above its object; alone it is static.
// Static colliders may be moved by code (the physics step follows their transforms). One
// moved out from under its body becomes static; a static one moved under a body joins it
// when it is next enabled.
#pragma once

#include <cstdint>

#include "platform/core/component.h"
#include "platform/physics/physics_types.h"

namespace qv {

namespace physics_detail {
struct ColliderImpl;
}

class Collider : public Component {
public:
    ~Collider() override;

    // Offset of the shape from the object's origin, local units.
    Vec3 center() const { return center_; }
    void set_center(Vec3 c);
    // A trigger reports overlaps and never pushes.
    bool is_trigger() const { return is_trigger_; }
    void set_is_trigger(bool on);
    // Friction and bounciness in [0, 1]; a pair uses the geometric mean of its two values.
    float friction() const { return friction_; }
    void set_friction(float f);
    float bounciness() const { return bounciness_; }
    void set_bounciness(float b);

    int layer() const { return game_object().layer(); }
    // The body this collider moves with, if any (resolved at the next physics step).
    Rigidbody* attached_rigidbody() const;

    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;

    enum class Shape : uint8_t { kBox, kSphere, kCapsule };
    Shape shape() const { return shape_; }
    physics_detail::ColliderImpl* impl() const { return impl_; }

protected:
    explicit Collider(Shape s) : shape_(s) {}
    // Copies carry settings only; Bullet objects are made for each copy when it enables.
    Collider(const Collider& o);
    void shape_changed();

    // Box: size; sphere: x = radius; capsule: x = radius, y = height, z = direction axis.
    Vec3 dims_;

private:
    friend struct physics_detail::ColliderImpl;
    friend class PhysicsWorld;
    Shape shape_;
    Vec3 center_;
    float friction_ = 0.6f;
    float bounciness_ = 0.0f;
    bool is_trigger_ = false;
    physics_detail::ColliderImpl* impl_ = nullptr;
};

class BoxCollider final : public Collider {
public:
    BoxCollider() : Collider(Shape::kBox) { dims_ = Vec3::one(); }
    BoxCollider(const BoxCollider&) = default;
    // Full edge lengths, local units.
    Vec3 size() const { return dims_; }
    void set_size(Vec3 s) {
        dims_ = s;
        shape_changed();
    }
};

class SphereCollider final : public Collider {
public:
    SphereCollider() : Collider(Shape::kSphere) { dims_ = {0.5f, 0, 0}; }
    SphereCollider(const SphereCollider&) = default;
    // Scaled by the largest of the object's three scale factors.
    float radius() const { return dims_.x; }
    void set_radius(float r) {
        dims_.x = r;
        shape_changed();
    }
};

class CapsuleCollider final : public Collider {
public:
    CapsuleCollider() : Collider(Shape::kCapsule) { dims_ = {0.5f, 2.0f, 1.0f}; }
    CapsuleCollider(const CapsuleCollider&) = default;
    float radius() const { return dims_.x; }
    void set_radius(float r) {
        dims_.x = r;
        shape_changed();
    }
    // End to end, caps included; never less than twice the radius.
    float height() const { return dims_.y; }
    void set_height(float h) {
        dims_.y = h;
        shape_changed();
    }
    // Long axis: 0 x, 1 y, 2 z (local).
    int direction() const { return int(dims_.z); }
    void set_direction(int axis) {
        dims_.z = float(axis < 0 ? 0 : axis > 2 ? 2 : axis);
        shape_changed();
    }
};

}  // namespace qv
