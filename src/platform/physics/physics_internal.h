// Private to src/platform/physics: the Bullet objects behind bodies and colliders.
// Includes Bullet, so no header outside this folder may include it.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/math.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"

namespace qv {
class PhysicsWorld;

namespace physics_detail {

static_assert(sizeof(btScalar) == sizeof(float), "the plain Debian Bullet is single precision");

inline btVector3 to_bt(Vec3 v) { return {v.x, v.y, v.z}; }
inline btQuaternion to_bt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Vec3 to_qv(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline Quat to_qv(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
inline btTransform bt_pose(Vec3 p, Quat q) { return btTransform(to_bt(q), to_bt(p)); }

struct BodyImpl;
struct ColliderImpl;

// The user pointer of every Bullet object: what it stands for, read by the pair filter,
// the contact gather and the queries.
struct ProxyInfo {
    BodyImpl* body = nullptr;          // the body it is, or the body a trigger belongs to
    ColliderImpl* collider = nullptr;  // a standalone collider; null for a body's own object
    uint8_t layer = 0;
    bool trigger = false;
    bool empty = false;  // a body without solid colliders touches nothing
};

inline const ProxyInfo& info_of(const btCollisionObject* o) {
    return *static_cast<const ProxyInfo*>(o->getUserPointer());
}

enum class Place : uint8_t { kNone, kStandalone, kInBody };

// Which Bullet shape class a collider built (its rebuilds keep the class).
enum ShapeType : int { kBoxType, kSphereType, kCapsuleX, kCapsuleY, kCapsuleZ };

struct ColliderImpl {
    Collider* owner = nullptr;
    std::unique_ptr<btCollisionShape> shape;  // built at the object's lossy scale
    std::unique_ptr<btCollisionObject> object;  // when standalone (trigger or body-less)
    ProxyInfo proxy;
    BodyImpl* body = nullptr;  // the body it belongs to (solid: in its shape; trigger: beside it)
    Place place = Place::kNone;
    btTransform local = btTransform::getIdentity();  // shape frame in the frame it is placed in
    Vec3 scale{0, 0, 0};                               // lossy scale the shape was built for
    int shape_type = -1;
    uint32_t synced_version = 0;
    uint32_t serial = 0;  // fixed at first enable: orders pairs and their dispatch
    uint32_t epoch = 0;   // bumped when it leaves; contacts carry it
    int index = -1;       // in PhysicsWorld::standalone_
    bool wanted = false;  // enabled: in the simulation or waiting for the next sync
    bool queued = false;
    bool moved = false;   // a static one moved by code in this step's push

    Transform& transform() const { return owner->transform(); }
    bool trigger() const { return owner->is_trigger(); }
    const Vec3& dims() const { return owner->dims_; }
    float volume() const;
    // Builds or rebuilds the shape for `scale` in place (the pointer stays valid when the
    // kind of shape is unchanged). True when a new shape object had to be made.
    bool build_shape(Vec3 scale);
};

struct BodyImpl {
    Rigidbody* owner = nullptr;
    std::unique_ptr<btRigidBody> rb;
    std::unique_ptr<btCompoundShape> compound;  // when two or more solid colliders
    ProxyInfo proxy;
    std::vector<ColliderImpl*> solids;    // in the body's shape; compound child i = solids[i]
    std::vector<ColliderImpl*> triggers;  // attached triggers, standalone beside it
    btTransform offset = btTransform::getIdentity();  // body frame in the object frame
    btVector3 unit_inertia{1.0f / 6, 1.0f / 6, 1.0f / 6};  // diagonal, per kilogram
    Vec3 pre_velocity;                                 // at the start of the step
    Vec3 move_pos;
    Quat move_rot;
    uint32_t synced_version = 0;
    int index = -1;  // in PhysicsWorld::bodies_
    bool wanted = false;
    bool queued = false;
    bool shape_queued = false;
    bool refresh_proxy = false;  // the shape object itself changed
    bool has_move_pos = false;
    bool has_move_rot = false;
    bool descendant_solids = false;  // some solid sits on an object below the body's
    bool awake_at_step = false;

    bool in_world() const { return index >= 0; }
    bool kinematic() const { return owner->is_kinematic_; }
    Transform& transform() const { return owner->transform(); }
    btTransform object_pose() const;  // the pose the object should have from the body
    // Flags, mass properties, factors and damping from the component's settings.
    void configure();
    void apply_constraints();
};

// Layers index 32-bit masks.
inline uint8_t layer_bits(int layer) { return uint8_t(layer & 31); }

inline bool is_dynamic(const BodyImpl* b) { return b && !b->kinematic(); }

// Which pairs may touch and notify, from what each side is (see PhysicsWorld's header).
inline bool pair_allowed(const ProxyInfo& a, const ProxyInfo& b, const uint32_t* layer_masks) {
    if (a.empty || b.empty) return false;
    if (a.body && a.body == b.body) return false;
    if (!((layer_masks[a.layer] >> b.layer) & 1u)) return false;
    if (a.trigger || b.trigger) return a.body || b.body;
    return is_dynamic(a.body) || is_dynamic(b.body);
}

struct PairFilter final : btOverlapFilterCallback {
    const uint32_t* layer_masks = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
        auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
        return pair_allowed(info_of(a), info_of(b), layer_masks);
    }
};

// Bullet's dispatcher with room for the manifold list made up front, not at a new peak mid-play.
struct Dispatcher final : btCollisionDispatcher {
    explicit Dispatcher(btCollisionConfiguration* c) : btCollisionDispatcher(c) {
        m_manifoldsPtr.reserve(4096);
    }
};

// The whole Bullet world, in construction order.
struct Bullet {
    Bullet();
    btDefaultCollisionConfiguration config;
    Dispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
    PairFilter filter;
    btEmptyShape empty;
};

// A touching pair after a step, from the lower serial (a) to the higher (b).
struct ContactRecord {
    uint64_t key = 0;
    Collider* a = nullptr;
    Collider* b = nullptr;
    uint32_t epoch_a = 0, epoch_b = 0;
    bool trigger = false;
    int count = 0;
    Vec3 point[Collision::kMaxContacts];
    Vec3 normal[Collision::kMaxContacts];  // from b towards a
    float separation[Collision::kMaxContacts] = {};
    Vec3 impulse_on_a;
    Vec3 relative_velocity;  // b's velocity minus a's
};

// Bullet allocations since start-up; every Bullet heap call goes through here.
uint64_t bullet_allocation_count();
void install_bullet_allocator();

}  // namespace physics_detail
}  // namespace qv
