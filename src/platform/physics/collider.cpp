// Colliders: settings, and the Bullet shape each one builds at its object's scale.
// Registration with the world happens in PhysicsWorld; nothing here calls game code.
#include "platform/physics/collider.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/core/game_object.h"
#include "platform/physics/physics_internal.h"
#include "platform/physics/physics_world.h"

namespace qv {

using namespace physics_detail;

namespace {
// Holds what a collider is set to and turns it into a Bullet shape at a given scale. Collider
// keeps the settings and forwards its lifecycle steps and changes to PhysicsWorld, if there is
// one; the copy constructor copies the settings and leaves impl_ out. ColliderImpl::build_shape
// makes or rebuilds the shape from those settings, and volume measures the shape that was built,
// so it must run after it.
constexpr float kMinExtent = 1e-4f;   // metres; a flat box still needs some thickness
constexpr float kBoxMargin = 0.04f;   // Bullet's default, shrunk for small boxes
constexpr float kSphereVolume = 4.0f / 3.0f * kPi;

float max3(float a, float b, float c) { return std::max(a, std::max(b, c)); }
}  // namespace

// [SECTION] Collider

Collider::Collider(const Collider& o)
    : Component(o),
      dims_(o.dims_),
      shape_(o.shape_),
      center_(o.center_),
      friction_(o.friction_),
      bounciness_(o.bounciness_),
      is_trigger_(o.is_trigger_) {}

Collider::~Collider() {
    // The world is looked up on each use and may be gone by now, for instance at shutdown, so a
    // null result is skipped.
    if (impl_)
        if (PhysicsWorld* w = PhysicsWorld::find()) w->destroy_collider(*this);
}

void Collider::on_enable() {
    // Unlike the other steps this does not ask for impl_, because a collider being enabled may not
    // have one yet.
    if (PhysicsWorld* w = PhysicsWorld::find()) w->request_collider(*this);
}
void Collider::on_disable() {
    if (impl_)
        if (PhysicsWorld* w = PhysicsWorld::find()) w->remove_collider(*this);
}
void Collider::on_destroy() {
    if (impl_)
        if (PhysicsWorld* w = PhysicsWorld::find()) w->destroy_collider(*this);
}

void Collider::shape_changed() {
    // A collider that is not wanted in the world only stores its new setting; there is nothing to
    // rebuild. Setters must therefore store the value before calling this.
    if (impl_ && impl_->wanted)
        if (PhysicsWorld* w = PhysicsWorld::find()) w->collider_changed(*this);
}

void Collider::set_center(Vec3 c) {
    center_ = c;
    shape_changed();
}
void Collider::set_is_trigger(bool on) {
    if (is_trigger_ == on) return;
    is_trigger_ = on;
    shape_changed();
}
void Collider::set_friction(float f) {
    friction_ = f;
    shape_changed();
}
void Collider::set_bounciness(float b) {
    bounciness_ = b;
    shape_changed();
}

Rigidbody* Collider::attached_rigidbody() const {
    // Once placed, the answer is the body the collider was really attached to, or null if it has
    // none. Before that, the object and its parents are searched.
    if (impl_ && impl_->place != Place::kNone) return impl_->body ? impl_->body->owner : nullptr;
    return game_object().get_component_in_parent<Rigidbody>();
}

// [SECTION] ColliderImpl

namespace {
// Makes a T in `slot`, reusing the old object's memory when it is a T too, so that
// compounds and collision objects that point at it stay valid.
template <class T, class... Args>
bool emplace_shape(std::unique_ptr<btCollisionShape>& slot, int& type, int want, Args... args) {
    // The type code must match exactly: the new object is built in the old one's memory, so both
    // have to be the same class. The result tells the caller whether the address is new and
    // pointers to the old shape must be replaced.
    if (slot && type == want) {
        btCollisionShape* p = slot.get();
        p->~btCollisionShape();
        ::new (static_cast<void*>(p)) T(args...);
        return false;
    }
    slot.reset(new T(args...));
    type = want;
    return true;
}
}  // namespace

bool ColliderImpl::build_shape(Vec3 s) {
    scale = s;
    // Mirrored scales count by their size, and the floor keeps a zero scale from collapsing an
    // axis.
    Vec3 a{std::max(std::fabs(s.x), 1e-6f), std::max(std::fabs(s.y), 1e-6f),
           std::max(std::fabs(s.z), 1e-6f)};
    const Vec3& d = dims();
    switch (owner->shape()) {
        case Collider::Shape::kBox: {
            // Bullet takes half sizes while dims() holds full ones: a width of 2 at scale 3 gives
            // 3.
            btVector3 half(std::max(std::fabs(d.x) * a.x * 0.5f, kMinExtent),
                           std::max(std::fabs(d.y) * a.y * 0.5f, kMinExtent),
                           std::max(std::fabs(d.z) * a.z * 0.5f, kMinExtent));
            bool fresh = emplace_shape<btBoxShape>(shape, shape_type, kBoxType, half);
            float smallest = std::min(half.x(), std::min(half.y(), half.z()));
            // Set after every build, since rebuilding in place resets the margin. A half size of
            // 0.1 gives 0.025; from 0.16 up the 0.04 limit applies.
            shape->setMargin(std::min(kBoxMargin, smallest * 0.25f));
            return fresh;
        }
        case Collider::Shape::kSphere: {
            // A sphere cannot stretch, so the largest axis scale wins: radius 0.5 at scale (1, 2,
            // 3) gives 1.5.
            float r = std::max(std::fabs(d.x) * max3(a.x, a.y, a.z), kMinExtent);
            return emplace_shape<btSphereShape>(shape, shape_type, kSphereType, r);
        }
        case Collider::Shape::kCapsule: {
            // For a capsule dims() holds radius, full height and axis index. With (0.5, 2, 1) at
            // scale (1, 2, 3) the axis is y, the radius 0.5 * 3 = 1.5 and the height 2 * 2 = 4.
            int axis = std::clamp(int(d.z), 0, 2);
            float along = axis == 0 ? a.x : axis == 1 ? a.y : a.z;
            float across = axis == 0 ? std::max(a.y, a.z) : axis == 1 ? std::max(a.x, a.z)
                                                                      : std::max(a.x, a.y);
            float r = std::max(std::fabs(d.x) * across, kMinExtent);
            float h = std::max(std::fabs(d.y) * along, 2 * r);
            // Bullet wants only the straight part between the caps: 4 - 3 = 1 in that example. A
            // height below the diameter was raised to it, leaving 0 and so a plain sphere.
            float cyl = h - 2 * r;
            if (axis == 0) return emplace_shape<btCapsuleShapeX>(shape, shape_type, kCapsuleX, r, cyl);
            if (axis == 1) return emplace_shape<btCapsuleShape>(shape, shape_type, kCapsuleY, r, cyl);
            return emplace_shape<btCapsuleShapeZ>(shape, shape_type, kCapsuleZ, r, cyl);
        }
    }
    return false;
}

float ColliderImpl::volume() const {
    switch (shape_type) {
        case kBoxType: {
            // The size including the margin is the box's outer size, so the margin chosen above
            // does not change the volume.
            btVector3 h = static_cast<const btBoxShape*>(shape.get())->getHalfExtentsWithMargin();
            return 8 * h.x() * h.y() * h.z();
        }
        case kSphereType: {
            float r = static_cast<const btSphereShape*>(shape.get())->getRadius();
            return kSphereVolume * r * r * r;
        }
        default: {
            // Serves all three capsule types, as the x and z variants derive from btCapsuleShape.
            // Any shape_type other than box or sphere must therefore be a built capsule.
            auto* c = static_cast<const btCapsuleShape*>(shape.get());
            float r = c->getRadius();
            // Cylinder plus two half spheres: radius 1.5 and straight part 1 give about 7.07 +
            // 14.14 = 21.2.
            return kPi * r * r * 2 * c->getHalfHeight() + kSphereVolume * r * r * r;
        }
    }
}

}  // namespace qv
