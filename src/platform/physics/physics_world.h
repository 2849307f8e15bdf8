// PhysicsWorld: the engine module that owns the Bullet world, steps it once per fixed step
// and delivers contacts afterwards. One per Engine; it never calls game code from inside Bullet.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/engine.h"
#include "platform/physics/physics_types.h"

namespace qv {

class Collider;
class ConstantForce;
class Rigidbody;

namespace physics_detail {
struct BodyImpl;
struct ColliderImpl;
struct Bullet;
struct ContactRecord;
}  // namespace physics_detail

// Contact rules (which pairs notify), checked after every step:
// - trigger pairs (either collider a trigger): when at least one side has a Rigidbody,
//   kinematic or not; two body-less colliders never notify;
// - collision pairs: when at least one side has a dynamic (non-kinematic) Rigidbody;
// - colliders of the same Rigidbody never pair; the layer matrix filters every pair (solid
//   colliders of a body use the layer of the body's object, triggers their own).
// Notifications go to every component of each collider's object and, when the collider
// belongs to a Rigidbody on another object, of that object too: exits, then enters, then
// stays, pairs in the order their colliders were first enabled. A pair whose kind changes
// (a trigger made solid) gets an exit of the old kind and an enter of the new. Contacts are
// those of the poses the step started from; a sleeping pair keeps its stays.
// Deactivation or disabling inside a notification: the collider leaves at once; nothing
// more is delivered about any of its pairs in that dispatch and no exit is ever sent for
// them, to either side. Destruction is deferred to the end of the frame, so a collider
// destroyed in a notification keeps receiving until then, and then leaves without exits.
class PhysicsWorld final : public EngineModule {
public:
    // Adds itself to the engine's modules; removes itself when destroyed.
    explicit PhysicsWorld(Engine& engine);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    static PhysicsWorld& current();
    static PhysicsWorld* find();  // null when there is none

    // [SECTION] Settings (scene data).
    Vec3 gravity() const { return gravity_; }
    void set_gravity(Vec3 g) { gravity_ = g; }
    // Whether layers a and b touch (both ways); every pair touches by default.
    void set_layer_collision(int a, int b, bool collide);
    bool layer_collision(int a, int b) const;
    // What QueryTriggers::kUseGlobal means.
    bool queries_hit_triggers = true;

    // [SECTION] Queries: exact shapes; a ray that starts inside a collider does not hit it.
    // They see every enabled collider at its pose of the last step (colliders enabled since
    // then at their current pose); call sync_transforms() first to see poses set by code
    // since the last step.
    bool raycast(Vec3 origin, Vec3 direction, float max_distance = kInfiniteDistance,
                 uint32_t layer_mask = kAllLayers, RaycastHit* hit = nullptr,
                 QueryTriggers triggers = QueryTriggers::kUseGlobal);
    bool raycast(const Ray& ray, float max_distance = kInfiniteDistance,
                 uint32_t layer_mask = kAllLayers, RaycastHit* hit = nullptr,
                 QueryTriggers triggers = QueryTriggers::kUseGlobal) {
        return raycast(ray.origin, ray.direction, max_distance, layer_mask, hit, triggers);
    }
    // True when something lies on the segment from `from` to `to`.
    bool linecast(Vec3 from, Vec3 to, uint32_t layer_mask = kAllLayers, RaycastHit* hit = nullptr,
                  QueryTriggers triggers = QueryTriggers::kUseGlobal);
    void sync_transforms();

    // [SECTION] The step.
    void physics_step(float dt) override;

    struct Stats {
        int bodies = 0;             // in the simulation
        int colliders = 0;          // enabled
        int contacts = 0;           // touching pairs after the last step
        uint64_t bullet_allocations = 0;  // every Bullet heap allocation since start-up
    };
    Stats stats() const;

    // [SECTION] Internal: called by the components.
    void request_body(Rigidbody& rb);
    void remove_body(Rigidbody& rb);
    void destroy_body(Rigidbody& rb);
    void request_collider(Collider& c);
    void remove_collider(Collider& c);
    void destroy_collider(Collider& c);
    void collider_changed(Collider& c);  // shape, trigger flag or material
    void body_changed(Rigidbody& rb);    // kinematic flag, mass, constraints
    void add_constant_force(ConstantForce& cf, int& slot);
    void remove_constant_force(int& slot);
    uint32_t next_serial() { return ++serial_; }

private:
    using BodyImpl = physics_detail::BodyImpl;
    using ColliderImpl = physics_detail::ColliderImpl;
    using ContactRecord = physics_detail::ContactRecord;

    void sync();
    void attach_collider(ColliderImpl& c);
    void detach_collider(ColliderImpl& c);
    void rebuild_body(BodyImpl& b);
    void place_body_in_world(BodyImpl& b);
    void queue(ColliderImpl& c);
    void queue(BodyImpl& b);
    void queue_shape(BodyImpl& b);
    void refresh_filter(ColliderImpl& c);
    void refresh_filter(BodyImpl& b);
    void push_poses();
    void write_back();
    void gather_contacts();
    void dispatch_contacts();
    void forget_contacts_of(ColliderImpl& c);
    void drop_from_dispatch(Collider& c);
    void wake_touching_moved_statics();
    void deliver(ContactRecord& r, int side, int phase);

    Engine& engine_;
    std::unique_ptr<physics_detail::Bullet> bt_;
    Vec3 gravity_{0, -9.81f, 0};
    uint32_t layer_masks_[kMaxLayers];
    uint32_t serial_ = 0;

    // Everything with Bullet objects, for teardown; and what is in the simulation now.
    std::vector<BodyImpl*> bodies_;            // in the world, registration order
    std::vector<ColliderImpl*> standalone_;    // colliders with their own Bullet object
    std::vector<ColliderImpl*> all_colliders_;
    std::vector<BodyImpl*> all_bodies_;
    std::vector<ConstantForce*> constant_forces_;
    // Work for the next sync, in request order.
    std::vector<ColliderImpl*> pending_colliders_;
    std::vector<BodyImpl*> pending_bodies_;
    std::vector<BodyImpl*> pending_shapes_;
    bool dirty_ = false;

    // Touching pairs: last step's and this step's, sorted by pair key.
    std::vector<ContactRecord> previous_;
    std::vector<ContactRecord> current_;
    bool dispatching_ = false;
    float step_dt_ = 0.02f;
};

}  // namespace qv
