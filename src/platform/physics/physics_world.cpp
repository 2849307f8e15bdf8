// PhysicsWorld: registration of bodies and colliders, the sync into Bullet, the step and
// the settings. Contacts: physics_contacts.cpp; queries: physics_queries.cpp.
#include "platform/physics/physics_world.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <cassert>
#include <cmath>
#include <cstdlib>

#include "platform/physics/collider.h"
#include "platform/physics/constant_force.h"
#include "platform/physics/physics_internal.h"
#include "platform/physics/rigidbody.h"

namespace qv {

using namespace physics_detail;

namespace {
PhysicsWorld* g_physics = nullptr;
std::atomic<uint64_t> g_bullet_allocs{0};

// Bullet allocates small blocks (tree nodes, proxies, pairs) whenever a collider enters the
// simulation, which lands and traffic do all the time. Freed small blocks are kept in
// per-size lists and handed out again, so steady play stops reaching the heap.
constexpr size_t kBlockHeader = 16;  // keeps Bullet's own 16-byte alignment
constexpr size_t kClassStep = 16;
constexpr size_t kClasses = 32;  // blocks up to 512 bytes are recycled
struct FreeBlock {
    FreeBlock* next;
};
std::mutex g_block_mutex;
FreeBlock* g_free_blocks[kClasses] = {};

// Under AddressSanitizer every block goes back to the heap, so a use after free inside
// Bullet is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRecycle = false;
#else
constexpr bool kRecycle = true;
#endif

void* recycling_alloc(size_t n) {
    size_t cls = kRecycle ? (n + kClassStep - 1) / kClassStep : kClasses;
    if (cls < kClasses) {
        std::lock_guard<std::mutex> lock(g_block_mutex);
        if (FreeBlock* b = g_free_blocks[cls]) {
            g_free_blocks[cls] = b->next;
            return b;
        }
    }
    g_bullet_allocs.fetch_add(1, std::memory_order_relaxed);
    size_t bytes = cls < kClasses ? cls * kClassStep : n;
    auto* raw = static_cast<unsigned char*>(std::malloc(bytes + kBlockHeader));
    if (!raw) return nullptr;
    *reinterpret_cast<size_t*>(raw) = cls;
    return raw + kBlockHeader;
}

void recycling_free(void* p) {
    if (!p) return;
    unsigned char* raw = static_cast<unsigned char*>(p) - kBlockHeader;
    size_t cls = *reinterpret_cast<size_t*>(raw);
    if (cls < kClasses) {
        std::lock_guard<std::mutex> lock(g_block_mutex);
        auto* b = static_cast<FreeBlock*>(p);
        b->next = g_free_blocks[cls];
        g_free_blocks[cls] = b;
        return;
    }
    std::free(raw);
}

template <class T>
void erase_value(std::vector<T*>& v, T* p) {
    v.erase(std::remove(v.begin(), v.end(), p), v.end());
}
}  // namespace

uint64_t physics_detail::bullet_allocation_count() {
    return g_bullet_allocs.load(std::memory_order_relaxed);
}

void physics_detail::install_bullet_allocator() {
    // Installed before the first Bullet object exists and never removed, so every block
    // Bullet frees came from recycling_alloc.
    static const bool installed = [] {
        btAlignedAllocSetCustom(recycling_alloc, recycling_free);
        return true;
    }();
    (void)installed;
}

Bullet::Bullet()
    : dispatcher(&config), world(&dispatcher, &broadphase, &solver, &config) {
    world.setGravity(btVector3(0, 0, 0));  // each body gets its gravity as a force
    world.setForceUpdateAllAabbs(false);   // static colliders update their boxes when moved
    broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
    // New pairs are found once per step, tree against tree, rather than for every moved box:
    // cheaper with a hundred bodies moved by code every step.
    broadphase.m_deferedcollide = true;
    // The tree walks grow their stacks at new depths; give them room now, not mid-play.
    for (btDbvt& set : broadphase.m_sets) set.m_stkStack.reserve(1024);
    // Six solver iterations, the usual default of component engines (Bullet's is ten).
    world.getSolverInfo().m_numIterations = 6;
}

// [SECTION] Life

PhysicsWorld::PhysicsWorld(Engine& engine) : engine_(engine) {
    assert(!g_physics && "one physics world per engine");
    install_bullet_allocator();
    g_physics = this;
    bt_ = std::make_unique<Bullet>();
    for (uint32_t& m : layer_masks_) m = kAllLayers;
    bt_->filter.layer_masks = layer_masks_;
    bodies_.reserve(1024);
    standalone_.reserve(4096);
    all_bodies_.reserve(1024);
    all_colliders_.reserve(4096);
    constant_forces_.reserve(256);
    pending_colliders_.reserve(1024);
    pending_bodies_.reserve(256);
    pending_shapes_.reserve(256);
    previous_.reserve(2048);
    current_.reserve(2048);
    engine.add_module(this);
    // Components that went live before we existed join now.
    engine.world().for_each_live([this](GameObject& o) {
        if (!o.active_in_hierarchy()) return;
        for (Component* c : o.components()) {
            if (!c->is_active_and_enabled()) continue;
            if (auto* rb = dynamic_cast<Rigidbody*>(c))
                request_body(*rb);
            else if (auto* col = dynamic_cast<Collider*>(c))
                request_collider(*col);
            else if (auto* cf = dynamic_cast<ConstantForce*>(c))
                add_constant_force(*cf, cf->slot_);
        }
    });
}

PhysicsWorld::~PhysicsWorld() {
    if (Engine::exists() && &Engine::current() == &engine_) engine_.remove_module(this);
    btDiscreteDynamicsWorld& w = bt_->world;
    for (BodyImpl* b : bodies_) {
        b->owner->velocity_ = to_qv(b->rb->getLinearVelocity());
        b->owner->angular_velocity_ = to_qv(b->rb->getAngularVelocity());
        w.removeRigidBody(b->rb.get());
    }
    for (ColliderImpl* c : standalone_) w.removeCollisionObject(c->object.get());
    for (BodyImpl* b : all_bodies_) {
        b->owner->impl_ = nullptr;
        delete b;
    }
    for (ColliderImpl* c : all_colliders_) {
        c->owner->impl_ = nullptr;
        delete c;
    }
    for (ConstantForce* cf : constant_forces_) cf->slot_ = -1;
    bt_.reset();
    g_physics = nullptr;
}

PhysicsWorld& PhysicsWorld::current() {
    assert(g_physics);
    return *g_physics;
}
PhysicsWorld* PhysicsWorld::find() { return g_physics; }

void PhysicsWorld::set_layer_collision(int a, int b, bool collide) {
    if (a < 0 || b < 0 || a >= kMaxLayers || b >= kMaxLayers) return;
    uint32_t old_a = layer_masks_[a], old_b = layer_masks_[b];
    if (collide) {
        layer_masks_[a] |= 1u << b;
        layer_masks_[b] |= 1u << a;
    } else {
        layer_masks_[a] &= ~(1u << b);
        layer_masks_[b] &= ~(1u << a);
    }
    if (old_a == layer_masks_[a] && old_b == layer_masks_[b]) return;
    // Scene set-up: pairs Bullet already keeps were allowed by the old matrix.
    btDiscreteDynamicsWorld& w = bt_->world;
    for (BodyImpl* body : bodies_) w.refreshBroadphaseProxy(body->rb.get());
    for (ColliderImpl* c : standalone_) w.refreshBroadphaseProxy(c->object.get());
}

bool PhysicsWorld::layer_collision(int a, int b) const {
    if (a < 0 || b < 0 || a >= kMaxLayers || b >= kMaxLayers) return false;
    return (layer_masks_[a] >> b) & 1u;
}

PhysicsWorld::Stats PhysicsWorld::stats() const {
    Stats s;
    s.bodies = int(bodies_.size());
    for (const ColliderImpl* c : all_colliders_) s.colliders += c->place != Place::kNone;
    s.contacts = int(previous_.size());
    s.bullet_allocations = bullet_allocation_count();
    return s;
}

// [SECTION] Requests from the components. Removal is immediate (queries and contacts must
// stop seeing a collider at once); additions wait for the next sync, so a scene builder
// can set fields after adding a component and one object's components join together.

void PhysicsWorld::queue(ColliderImpl& c) {
    if (!c.queued) {
        c.queued = true;
        pending_colliders_.push_back(&c);
    }
    dirty_ = true;
}

void PhysicsWorld::queue(BodyImpl& b) {
    if (!b.queued) {
        b.queued = true;
        pending_bodies_.push_back(&b);
    }
    dirty_ = true;
}

void PhysicsWorld::queue_shape(BodyImpl& b) {
    if (!b.shape_queued) {
        b.shape_queued = true;
        pending_shapes_.push_back(&b);
    }
    dirty_ = true;
}

void PhysicsWorld::request_body(Rigidbody& rb) {
    BodyImpl* b = rb.impl_;
    if (!b) {
        b = new BodyImpl;
        b->owner = &rb;
        b->proxy.body = b;
        rb.impl_ = b;
        all_bodies_.push_back(b);
    }
    b->wanted = true;
    queue(*b);
}

void PhysicsWorld::remove_body(Rigidbody& rb) {
    BodyImpl* b = rb.impl_;
    if (!b) return;
    b->wanted = false;
    b->has_move_pos = b->has_move_rot = false;
    rb.force_acc_ = rb.torque_acc_ = Vec3{};
    if (!b->in_world()) return;
    rb.velocity_ = to_qv(b->rb->getLinearVelocity());
    rb.angular_velocity_ = to_qv(b->rb->getAngularVelocity());
    bt_->world.removeRigidBody(b->rb.get());
    BodyImpl* last = bodies_.back();
    bodies_[size_t(b->index)] = last;
    last->index = b->index;
    bodies_.pop_back();
    b->index = -1;
    // Its colliders find their place again at the next sync (a body above, or static).
    for (ColliderImpl* c : b->solids) {
        c->place = Place::kNone;
        c->body = nullptr;
        if (c->wanted) queue(*c);
    }
    b->solids.clear();
    if (b->compound)
        while (b->compound->getNumChildShapes() > 0)
            b->compound->removeChildShapeByIndex(b->compound->getNumChildShapes() - 1);
    b->rb->setCollisionShape(&bt_->empty);
    while (!b->triggers.empty()) {
        ColliderImpl* c = b->triggers.back();
        detach_collider(*c);
        if (c->wanted) queue(*c);
    }
}

void PhysicsWorld::destroy_body(Rigidbody& rb) {
    BodyImpl* b = rb.impl_;
    if (!b) return;
    remove_body(rb);
    erase_value(pending_bodies_, b);
    erase_value(pending_shapes_, b);
    erase_value(all_bodies_, b);
    rb.impl_ = nullptr;
    delete b;
}

void PhysicsWorld::body_changed(Rigidbody& rb) {
    BodyImpl* b = rb.impl_;
    if (!b || !b->in_world()) return;
    // Out and back in, so Bullet's lists and the pair filter see the new kind at once.
    btRigidBody* r = b->rb.get();
    bt_->world.removeRigidBody(r);
    b->configure();
    r->setInterpolationWorldTransform(r->getWorldTransform());
    bt_->world.addRigidBody(r);
}

void PhysicsWorld::request_collider(Collider& col) {
    ColliderImpl* c = col.impl_;
    if (!c) {
        c = new ColliderImpl;
        c->owner = &col;
        c->serial = next_serial();
        col.impl_ = c;
        all_colliders_.push_back(c);
    }
    c->wanted = true;
    queue(*c);
}

void PhysicsWorld::remove_collider(Collider& col) {
    ColliderImpl* c = col.impl_;
    if (!c || (!c->wanted && c->place == Place::kNone)) return;
    c->wanted = false;
    ++c->epoch;
    forget_contacts_of(*c);
    detach_collider(*c);
}

void PhysicsWorld::destroy_collider(Collider& col) {
    ColliderImpl* c = col.impl_;
    if (!c) return;
    remove_collider(col);
    if (dispatching_) drop_from_dispatch(col);
    erase_value(pending_colliders_, c);
    erase_value(all_colliders_, c);
    col.impl_ = nullptr;
    delete c;
}

void PhysicsWorld::collider_changed(Collider& col) {
    if (ColliderImpl* c = col.impl_; c && c->wanted) queue(*c);
}

void PhysicsWorld::add_constant_force(ConstantForce& cf, int& slot) {
    if (slot >= 0) return;
    slot = int(constant_forces_.size());
    constant_forces_.push_back(&cf);
}

void PhysicsWorld::remove_constant_force(int& slot) {
    if (slot < 0 || size_t(slot) >= constant_forces_.size()) return;
    ConstantForce* last = constant_forces_.back();
    constant_forces_[size_t(slot)] = last;
    last->slot_ = slot;
    constant_forces_.pop_back();
    slot = -1;
}

// [SECTION] Sync: bodies into the world, colliders to their places, body shapes rebuilt.

namespace {

BodyImpl* resolve_body(ColliderImpl& c) {
    for (Transform* t = &c.transform(); t; t = t->parent()) {
        Rigidbody* rb = t->game_object().get_component<Rigidbody>();
        if (rb && rb->impl() && rb->impl()->in_world()) return rb->impl();
    }
    return nullptr;
}

// The collider's shape frame in the body object's (unscaled) frame, walking local poses
// so that it does not depend on where the body is.
bool below(const Transform& t, const Transform& top) {
    for (const Transform* a = &t; a; a = a->parent())
        if (a == &top) return true;
    return false;
}

btTransform local_in_body(const ColliderImpl& c, const BodyImpl& b) {
    const Transform* t = &c.transform();
    const Transform* top = &b.transform();
    Vec3 pos{};
    Quat rot{};
    for (; t && t != top; t = t->parent()) {
        pos = t->local_rotation() * scale(t->local_scale(), pos) + t->local_position();
        rot = t->local_rotation() * rot;
    }
    pos = scale(top->lossy_scale(), pos);
    btTransform center(btQuaternion::getIdentity(), to_bt(scale(c.owner->center(), c.scale)));
    return bt_pose(pos, rot) * center;
}

void add_collectable(Transform& t, bool is_root, std::vector<ColliderImpl*>& out) {
    GameObject& o = t.game_object();
    if (!o.active_in_hierarchy()) return;
    if (!is_root) {
        Rigidbody* other = o.get_component<Rigidbody>();
        if (other && other->impl() && other->impl()->wanted) return;  // it takes its own
    }
    for (Component* comp : o.components())
        if (auto* col = dynamic_cast<Collider*>(comp))
            if (col->impl() && col->impl()->wanted) out.push_back(col->impl());
    for (int i = 0; i < t.child_count(); ++i) add_collectable(t.child(i), false, out);
}

}  // namespace

void PhysicsWorld::sync() {
    if (!dirty_) return;
    dirty_ = false;
    // Index loops: each stage may queue work for the next.
    for (size_t i = 0; i < pending_bodies_.size(); ++i) {
        BodyImpl& b = *pending_bodies_[i];
        b.queued = false;
        if (b.wanted && !b.in_world()) place_body_in_world(b);
    }
    pending_bodies_.clear();
    for (size_t i = 0; i < pending_colliders_.size(); ++i) {
        ColliderImpl& c = *pending_colliders_[i];
        c.queued = false;
        if (c.wanted) attach_collider(c);
    }
    pending_colliders_.clear();
    for (size_t i = 0; i < pending_shapes_.size(); ++i) {
        BodyImpl& b = *pending_shapes_[i];
        b.shape_queued = false;
        if (b.in_world()) rebuild_body(b);
    }
    pending_shapes_.clear();
}

void PhysicsWorld::sync_transforms() {
    sync();
    push_poses();
}

void PhysicsWorld::place_body_in_world(BodyImpl& b) {
    Rigidbody& rb = *b.owner;
    if (!b.rb) {
        btRigidBody::btRigidBodyConstructionInfo ci(rb.mass_, nullptr, &bt_->empty,
                                                    btVector3(1, 1, 1));
        b.rb.reset(new btRigidBody(ci));
        b.rb->setUserPointer(&b.proxy);
    }
    b.rb->setCollisionShape(&bt_->empty);
    b.offset.setIdentity();
    b.unit_inertia = btVector3(1.0f / 6, 1.0f / 6, 1.0f / 6);
    b.proxy = ProxyInfo{&b, nullptr, layer_bits(rb.game_object().layer()), false, true};
    Transform& t = b.transform();
    btTransform pose = bt_pose(t.position(), t.rotation());
    b.synced_version = t.version();
    b.rb->setWorldTransform(pose);
    b.rb->setInterpolationWorldTransform(pose);
    b.rb->setLinearVelocity(to_bt(rb.velocity_));
    b.rb->setAngularVelocity(to_bt(rb.angular_velocity_));
    b.rb->setInterpolationLinearVelocity(to_bt(rb.velocity_));
    b.rb->setInterpolationAngularVelocity(to_bt(rb.angular_velocity_));
    b.configure();
    bt_->world.addRigidBody(b.rb.get());
    b.index = int(bodies_.size());
    bodies_.push_back(&b);
    b.refresh_proxy = true;
    queue_shape(b);
    // Colliders at or below it (up to a nested body) now belong to it.
    size_t first = pending_colliders_.size();
    add_collectable(t, true, pending_colliders_);
    for (size_t i = first; i < pending_colliders_.size();) {
        ColliderImpl* c = pending_colliders_[i];
        if (c->queued) {  // already waiting; keep its first place in the queue
            pending_colliders_.erase(pending_colliders_.begin() + std::ptrdiff_t(i));
        } else {
            c->queued = true;
            ++i;
        }
    }
}

void PhysicsWorld::attach_collider(ColliderImpl& c) {
    detach_collider(c);
    BodyImpl* body = resolve_body(c);
    Transform& t = c.transform();
    c.build_shape(t.lossy_scale());
    c.synced_version = t.version();
    Vec3 p = t.position();
    Quat q = t.rotation();
    const Collider& col = *c.owner;
    if (body && !col.is_trigger()) {
        c.place = Place::kInBody;
        c.body = body;
        body->solids.push_back(&c);
        body->refresh_proxy = true;
        queue_shape(*body);
        return;
    }
    if (!c.object) {
        c.object.reset(new btCollisionObject());
        c.object->setUserPointer(&c.proxy);
    }
    btCollisionObject& o = *c.object;
    o.setCollisionShape(c.shape.get());
    c.proxy = ProxyInfo{body, &c, layer_bits(col.layer()), col.is_trigger(), false};
    c.local = btTransform(btQuaternion::getIdentity(), to_bt(scale(col.center(), c.scale)));
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    if (col.is_trigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    o.setCollisionFlags(flags);
    btTransform pose = bt_pose(p, q) * c.local;
    o.setWorldTransform(pose);
    o.setInterpolationWorldTransform(pose);
    o.setFriction(std::sqrt(std::max(col.friction(), 0.0f)));
    o.setRestitution(std::sqrt(std::max(col.bounciness(), 0.0f)));
    // Triggers stay awake so they notice sleeping bodies; static solids wake nobody.
    o.forceActivationState(col.is_trigger() ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    bt_->world.addCollisionObject(&o, 1, -1);
    c.place = Place::kStandalone;
    c.body = body;
    if (body) body->triggers.push_back(&c);
    c.index = int(standalone_.size());
    standalone_.push_back(&c);
}

void PhysicsWorld::detach_collider(ColliderImpl& c) {
    if (c.place == Place::kInBody) {
        BodyImpl& b = *c.body;
        b.solids.erase(std::find(b.solids.begin(), b.solids.end(), &c));
        // Bullet must not keep a pointer to a shape that may go away before the next sync.
        if (b.compound) b.compound->removeChildShape(c.shape.get());
        if (b.rb && b.rb->getCollisionShape() == c.shape.get()) {
            b.rb->setCollisionShape(&bt_->empty);
            b.proxy.empty = true;
        }
        b.refresh_proxy = true;
        queue_shape(b);
    } else if (c.place == Place::kStandalone) {
        bt_->world.removeCollisionObject(c.object.get());
        ColliderImpl* last = standalone_.back();
        standalone_[size_t(c.index)] = last;
        last->index = c.index;
        standalone_.pop_back();
        if (c.body) erase_value(c.body->triggers, &c);
    }
    c.place = Place::kNone;
    c.body = nullptr;
    c.index = -1;
}

void PhysicsWorld::rebuild_body(BodyImpl& b) {
    Transform& t = b.transform();
    btRigidBody& r = *b.rb;
    size_t n = b.solids.size();
    b.descendant_solids = false;
    for (ColliderImpl* c : b.solids) {
        c->local = local_in_body(*c, b);
        c->synced_version = c->transform().version();
        if (&c->transform() != &t) b.descendant_solids = true;
    }
    btCollisionShape* shape = &bt_->empty;
    b.offset.setIdentity();
    b.unit_inertia = btVector3(1.0f / 6, 1.0f / 6, 1.0f / 6);
    if (n == 1) {
        // One collider: the body frame is the shape's own, so no compound is needed.
        ColliderImpl& c = *b.solids[0];
        shape = c.shape.get();
        b.offset = c.local;
        shape->calculateLocalInertia(1.0f, b.unit_inertia);
    } else if (n > 1) {
        if (!b.compound) b.compound.reset(new btCompoundShape(false, int(n)));
        btCompoundShape& cs = *b.compound;
        while (cs.getNumChildShapes() > 0) cs.removeChildShapeByIndex(cs.getNumChildShapes() - 1);
        // Centre of mass: the colliders' centres weighted by volume (uniform density).
        float total = 0;
        btVector3 com(0, 0, 0);
        for (ColliderImpl* c : b.solids) {
            float v = std::max(c->volume(), 1e-9f);
            total += v;
            com += c->local.getOrigin() * v;
        }
        com /= total;
        b.offset = btTransform(btQuaternion::getIdentity(), com);
        btTransform inv = b.offset.inverse();
        btMatrix3x3 inertia(0, 0, 0, 0, 0, 0, 0, 0, 0);
        for (ColliderImpl* c : b.solids) {
            btTransform ct = inv * c->local;
            cs.addChildShape(ct, c->shape.get());
            float m = std::max(c->volume(), 1e-9f) / total;
            btVector3 li;
            c->shape->calculateLocalInertia(m, li);
            const btMatrix3x3& rot = ct.getBasis();
            btMatrix3x3 diag(li.x(), 0, 0, 0, li.y(), 0, 0, 0, li.z());
            btMatrix3x3 ri = rot * diag * rot.transpose();
            btVector3 d = ct.getOrigin();
            float dd = d.dot(d);
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    ri[i][j] += m * ((i == j ? dd : 0.0f) - d[i] * d[j]);
            inertia = btMatrix3x3(inertia[0][0] + ri[0][0], inertia[0][1] + ri[0][1],
                                  inertia[0][2] + ri[0][2], inertia[1][0] + ri[1][0],
                                  inertia[1][1] + ri[1][1], inertia[1][2] + ri[1][2],
                                  inertia[2][0] + ri[2][0], inertia[2][1] + ri[2][1],
                                  inertia[2][2] + ri[2][2]);
        }
        // Bullet keeps a diagonal inertia; the off-diagonal terms are dropped.
        b.unit_inertia = btVector3(inertia[0][0], inertia[1][1], inertia[2][2]);
        cs.recalculateLocalAabb();
        shape = &cs;
    }
    bool new_shape = r.getCollisionShape() != shape;
    r.setCollisionShape(shape);
    b.proxy.empty = n == 0;
    b.proxy.layer = layer_bits(b.owner->game_object().layer());
    b.configure();
    btTransform pose = bt_pose(t.position(), t.rotation()) * b.offset;
    r.setWorldTransform(pose);
    r.setInterpolationWorldTransform(pose);
    b.synced_version = t.version();
    if (b.refresh_proxy || new_shape)
        bt_->world.refreshBroadphaseProxy(&r);
    else
        bt_->world.updateSingleAabb(&r);
    b.refresh_proxy = false;
}

// [SECTION] The step

void PhysicsWorld::physics_step(float dt) {
    step_dt_ = dt;
    sync();
    for (size_t i = 0; i < constant_forces_.size(); ++i) constant_forces_[i]->apply();
    push_poses();
    // One Bullet step of exactly dt: the engine already runs fixed steps.
    bt_->world.stepSimulation(dt, 0, dt);
    write_back();
    gather_contacts();
    dispatch_contacts();
}

void PhysicsWorld::push_poses() {
    btDiscreteDynamicsWorld& w = bt_->world;
    const float dt = step_dt_;
    for (BodyImpl* b : bodies_) {
        Rigidbody& rb = *b->owner;
        btRigidBody& r = *b->rb;
        Transform& t = b->transform();
        uint8_t layer = layer_bits(rb.game_object().layer());
        if (layer != b->proxy.layer) {
            b->proxy.layer = layer;
            w.refreshBroadphaseProxy(&r);
        }
        bool moved = t.version() != b->synced_version;
        bool reshape = false;
        for (ColliderImpl* c : b->solids) {
            Transform& ct = c->transform();
            if (&ct == &t ? !moved : ct.version() == c->synced_version) continue;
            c->synced_version = ct.version();
            Vec3 s = ct.lossy_scale();
            if (!(s == c->scale)) {
                c->build_shape(s);
                reshape = true;
            } else if (&ct != &t) {
                if (!below(ct, t)) {  // re-parented away: it finds its body at the next sync
                    queue(*c);
                    continue;
                }
                // A collider below the body posed by code or animation: same shape, new place.
                btTransform local = local_in_body(*c, *b);
                if (!(local == c->local)) {
                    c->local = local;
                    if (b->solids.size() == 1) {
                        b->offset = local;
                        moved = true;
                    } else {
                        reshape = true;
                    }
                }
            }
        }
        if (reshape) {
            rebuild_body(*b);  // same shape objects: mass, centre and boxes only
            moved = false;
        }
        if (b->kinematic()) {
            if (b->has_move_pos || b->has_move_rot) {
                Vec3 p = b->has_move_pos ? b->move_pos : t.position();
                Quat q = b->has_move_rot ? b->move_rot : t.rotation();
                // The interpolation pose stays at the last step: Bullet derives the velocity.
                r.setWorldTransform(bt_pose(p, q) * b->offset);
                t.set_pose(p, q);
                b->has_move_pos = b->has_move_rot = false;
                b->synced_version = t.version();
                (void)t.position();
            } else if (moved) {
                btTransform pose = bt_pose(t.position(), t.rotation()) * b->offset;
                r.setWorldTransform(pose);
                r.setInterpolationWorldTransform(pose);  // a teleport: no velocity
                b->synced_version = t.version();
            }
            rb.force_acc_ = rb.torque_acc_ = Vec3{};
            b->awake_at_step = false;
            continue;
        }
        if (moved) {
            btTransform pose = bt_pose(t.position(), t.rotation()) * b->offset;
            r.setWorldTransform(pose);
            r.setInterpolationWorldTransform(pose);
            b->synced_version = t.version();
            r.activate(true);
        }
        b->pre_velocity = to_qv(r.getLinearVelocity());
        b->awake_at_step = r.isActive();
        if (!b->awake_at_step) {
            rb.force_acc_ = rb.torque_acc_ = Vec3{};
            continue;
        }
        // v' = (v + a dt) / (1 + drag dt): damp the velocity now and the step's forces too.
        float k = 1.0f / (1.0f + rb.drag_ * dt);
        float ka = 1.0f / (1.0f + rb.angular_drag_ * dt);
        r.setLinearVelocity(r.getLinearVelocity() * k * r.getLinearFactor());
        r.setAngularVelocity(r.getAngularVelocity() * ka * r.getAngularFactor());
        Vec3 f = rb.force_acc_;
        if (rb.use_gravity_) f += gravity_ * rb.mass_;
        r.applyCentralForce(to_bt(f * k));
        r.applyTorque(to_bt(rb.torque_acc_ * ka));
        rb.force_acc_ = rb.torque_acc_ = Vec3{};
    }
    bool any_static_moved = false;
    for (ColliderImpl* c : standalone_) {
        btCollisionObject& o = *c->object;
        Transform& t = c->transform();
        uint8_t layer = layer_bits(c->owner->layer());
        if (layer != c->proxy.layer) {
            c->proxy.layer = layer;
            w.refreshBroadphaseProxy(&o);
        }
        if (t.version() == c->synced_version) continue;
        c->synced_version = t.version();
        if (c->body && !below(t, c->body->transform())) queue(*c);  // left its body
        Vec3 s = t.lossy_scale();
        if (!(s == c->scale)) {
            c->build_shape(s);
            c->local.setOrigin(to_bt(scale(c->owner->center(), s)));
        }
        btTransform pose = bt_pose(t.position(), t.rotation()) * c->local;
        o.setWorldTransform(pose);
        o.setInterpolationWorldTransform(pose);
        w.updateSingleAabb(&o);
        if (!c->proxy.trigger) {
            c->moved = true;
            any_static_moved = true;
        }
    }
    if (any_static_moved) wake_touching_moved_statics();
}

void PhysicsWorld::wake_touching_moved_statics() {
    // Bodies asleep on a static collider that code moved would float (Bullet skips pairs
    // where neither side is awake), so they wake. Rare: pools move lands now and then.
    btCollisionDispatcher& d = bt_->dispatcher;
    for (int i = 0, n = d.getNumManifolds(); i < n; ++i) {
        btPersistentManifold* m = d.getManifoldByIndexInternal(i);
        const ProxyInfo& p0 = info_of(m->getBody0());
        const ProxyInfo& p1 = info_of(m->getBody1());
        bool moved0 = p0.collider && p0.collider->moved, moved1 = p1.collider && p1.collider->moved;
        if (moved0 && is_dynamic(p1.body)) p1.body->rb->activate(true);
        if (moved1 && is_dynamic(p0.body)) p0.body->rb->activate(true);
    }
    for (ColliderImpl* c : standalone_) c->moved = false;
}

void PhysicsWorld::write_back() {
    for (BodyImpl* b : bodies_) {
        if (b->kinematic() || !b->awake_at_step) continue;
        btRigidBody& r = *b->rb;
        btVector3 w = r.getAngularVelocity();
        float max_w = b->owner->max_angular_velocity_;
        float len = w.length();
        if (len > max_w && len > 0) r.setAngularVelocity(w * (max_w / len));
        btTransform pose = b->object_pose();
        Transform& t = b->transform();
        t.set_pose(to_qv(pose.getOrigin()), to_qv(pose.getRotation()));
        b->synced_version = t.version();
        (void)t.position();  // clean now, so the next change by code bumps the children too
    }
}

// [SECTION] Plain types' helpers

GameObject& Collision::game_object() const { return collider->game_object(); }
Rigidbody* RaycastHit::rigidbody() const { return collider ? collider->attached_rigidbody() : nullptr; }
Transform& RaycastHit::transform() const { return collider->transform(); }

}  // namespace qv
