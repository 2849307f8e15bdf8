// Contacts: read Bullet's manifolds after the step into a sorted array of touching pairs,
// compare with the last step's, and deliver exits, enters and stays. Never from inside Bullet.
#include <algorithm>

#include "platform/core/game_object.h"
#include "platform/core/trace.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_internal.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace qv {

using namespace physics_detail;

namespace {

// Solid pairs count as touching a little before they overlap (resting contacts hover
// around zero); triggers only when they really overlap.
constexpr float kContactSkin = 0.01f;

enum Phase { kEnter, kStay, kExit };

// A standalone object names its collider itself. For a body, the contact's index is the compound
// child, which matches the order of solids; with one solid the index is ignored. With three
// solids, index 3 or -1 gives null and the gather skips that point.
ColliderImpl* collider_at(const ProxyInfo& p, int index) {
    if (p.collider) return p.collider;
    const BodyImpl* b = p.body;
    if (!b || b->solids.empty()) return nullptr;
    if (b->solids.size() == 1) return b->solids[0];
    return index >= 0 && size_t(index) < b->solids.size() ? b->solids[size_t(index)] : nullptr;
}

// Reads the flag held by the simulation's object, not the component's setting. A collider built
// into a body's shape is solid here.
bool is_trigger(const ColliderImpl& c) { return c.place == Place::kStandalone && c.proxy.trigger; }

// Contacts are read after the solver has changed velocities, so a dynamic body answers with the
// one it had before: a body stopped dead by a wall at 5 m/s still reports 5. Static colliders and
// bodies outside the world give zero. Spin is not counted.
Vec3 velocity_of(const ColliderImpl& c) {
    const BodyImpl* b = c.body;
    if (!b || !b->in_world()) return {};
    return b->kinematic() ? to_qv(b->rb->getLinearVelocity()) : b->pre_velocity;
}

// The lower serial goes in the high half, so serials 7 and 3 give 0x0000000300000007 in either
// order. Sorting by key therefore orders pairs by lower serial, then by higher.
uint64_t pair_key(const ColliderImpl& a, const ColliderImpl& b) {
    uint32_t lo = std::min(a.serial, b.serial), hi = std::max(a.serial, b.serial);
    return (uint64_t(lo) << 32) | hi;
}

bool by_key(const ContactRecord& x, const ContactRecord& y) { return x.key < y.key; }

// Binary search, so v must be sorted by key. The result points into v and lasts only until v is
// changed.
const ContactRecord* find_key(const std::vector<ContactRecord>& v, uint64_t key) {
    auto it = std::lower_bound(v.begin(), v.end(), key,
                               [](const ContactRecord& r, uint64_t k) { return r.key < k; });
    return it != v.end() && it->key == key ? &*it : nullptr;
}

// Pointers alone are not enough: a collider disabled and enabled again within a handler has the
// same address but a new epoch, so its old records stay dead. Null ends come from
// drop_from_dispatch.
bool still_valid(const ContactRecord& r) {
    if (!r.a || !r.b) return false;
    const ColliderImpl* a = r.a->impl();
    const ColliderImpl* b = r.b->impl();
    return a && b && a->epoch == r.epoch_a && b->epoch == r.epoch_b;
}

}  // namespace

void PhysicsWorld::forget_contacts_of(ColliderImpl& c) {
    // During delivery the arrays are being walked; their epochs already say "gone".
    if (dispatching_) return;
    Collider* col = c.owner;
    // Erasing keeps the remaining records in key order, which find_key relies on. The erased pairs
    // get no exit.
    previous_.erase(std::remove_if(previous_.begin(), previous_.end(),
                                   [col](const ContactRecord& r) { return r.a == col || r.b == col; }),
                    previous_.end());
}

void PhysicsWorld::drop_from_dispatch(Collider& col) {
    // Destroyed outright while its pairs are being delivered (a scene loaded at once).
    for (std::vector<ContactRecord>* v : {&previous_, &current_})
        for (ContactRecord& r : *v)
            if (r.a == &col || r.b == &col) r.a = r.b = nullptr;
}

// Builds current_ in three passes: one record for each run of points between the same two
// colliders, a sort by key, then a merge that leaves one record per pair.
void PhysicsWorld::gather_contacts() {
    current_.clear();
    btCollisionDispatcher& d = bt_->dispatcher;
    int n = d.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = d.getManifoldByIndexInternal(i);
        int np = m->getNumContacts();
        // Bullet keeps a manifold while bounding boxes overlap, even when the shapes have no
        // contact points.
        if (np == 0) continue;
        const ProxyInfo& p0 = info_of(m->getBody0());
        const ProxyInfo& p1 = info_of(m->getBody1());
        ContactRecord* rec = nullptr;
        ColliderImpl *last0 = nullptr, *last1 = nullptr;
        for (int j = 0; j < np; ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            ColliderImpl* c0 = collider_at(p0, pt.m_index0);
            ColliderImpl* c1 = collider_at(p1, pt.m_index1);
            if (!c0 || !c1 || c0 == c1) continue;
            bool trigger = is_trigger(*c0) || is_trigger(*c1);
            // Distance is negative when overlapping. A gap of 0.005 counts for two solids but not
            // if either side is a trigger.
            if (pt.getDistance() > (trigger ? 0.0f : kContactSkin)) continue;
            // Points of one manifold can belong to different children, so a change of either
            // collider opens a new record. Returning to an earlier pair opens a second one for it,
            // which the merge folds in.
            if (c0 != last0 || c1 != last1) {
                last0 = c0;
                last1 = c1;
                current_.emplace_back();
                // Growing current_ may move its records, so rec is taken again after each
                // addition.
                rec = &current_.back();
                // Bullet's body order says nothing about serials; a is made the lower one so that
                // a pair keeps its sides from step to step.
                bool first0 = c0->serial < c1->serial;
                ColliderImpl& a = first0 ? *c0 : *c1;
                ColliderImpl& b = first0 ? *c1 : *c0;
                rec->key = pair_key(a, b);
                rec->a = a.owner;
                rec->b = b.owner;
                rec->epoch_a = a.epoch;
                rec->epoch_b = b.epoch;
                rec->trigger = trigger;
                rec->relative_velocity = velocity_of(b) - velocity_of(a);
            }
            if (rec->count == Collision::kMaxContacts) continue;
            // Bullet's normal points from body 1 to body 0; ours from b to a.
            Vec3 nb = to_qv(pt.m_normalWorldOnB);
            Vec3 normal = rec->a == c0->owner ? nb : -nb;
            int k = rec->count++;
            rec->point[k] = (to_qv(pt.getPositionWorldOnA()) + to_qv(pt.getPositionWorldOnB())) * 0.5f;
            rec->normal[k] = normal;
            rec->separation[k] = pt.getDistance();
            // The applied impulse is a number along the normal, without friction. Here the normal
            // points towards a, so the sum is the push on a.
            rec->impulse_on_a += normal * pt.getAppliedImpulse();
        }
    }
    // Puts equal keys side by side for the merge and gives find_key its order.
    std::sort(current_.begin(), current_.end(), by_key);
    // One pair can come from several manifolds (compound children): merge them.
    size_t w = 0;
    // Compacts in place: w counts the records kept and never passes r. Keys 5, 5, 9 fold the
    // second into slot 0, move 9 to slot 1 and end with w = 2.
    for (size_t r = 0; r < current_.size(); ++r) {
        if (w > 0 && current_[w - 1].key == current_[r].key) {
            ContactRecord& dst = current_[w - 1];
            const ContactRecord& src = current_[r];
            for (int k = 0; k < src.count && dst.count < Collision::kMaxContacts; ++k) {
                dst.point[dst.count] = src.point[k];
                dst.normal[dst.count] = src.normal[k];
                dst.separation[dst.count] = src.separation[k];
                ++dst.count;
            }
            // The whole impulse is added even when the point limit left some of src's points out.
            dst.impulse_on_a += src.impulse_on_a;
            continue;
        }
        if (w != r) current_[w] = current_[r];
        ++w;
    }
    current_.resize(w);
}

void PhysicsWorld::dispatch_contacts() {
    // While this is set, forget_contacts_of leaves both arrays alone, so handlers can disable
    // colliders without shifting the records being walked.
    dispatching_ = true;
    // Exits first, so a mover leaving one volume for the next hears them in that order.
    for (size_t i = 0; i < previous_.size(); ++i) {
        ContactRecord& r = previous_[i];
        const ContactRecord* now = find_key(current_, r.key);
        // A pair that switched between solid and trigger counts as two different pairs: it hears
        // an exit of the old kind here and an enter of the new kind below.
        if (!now || now->trigger != r.trigger) {
            deliver(r, 0, kExit);
            deliver(r, 1, kExit);
        }
    }
    for (size_t i = 0; i < current_.size(); ++i) {
        ContactRecord& r = current_[i];
        const ContactRecord* before = find_key(previous_, r.key);
        if (!before || before->trigger != r.trigger) {
            deliver(r, 0, kEnter);
            deliver(r, 1, kEnter);
        }
    }
    // Stays go out after every enter, so a new pair hears only its enter in this step.
    for (size_t i = 0; i < current_.size(); ++i) {
        ContactRecord& r = current_[i];
        const ContactRecord* before = find_key(previous_, r.key);
        if (before && before->trigger == r.trigger) {
            deliver(r, 0, kStay);
            deliver(r, 1, kStay);
        }
    }
    dispatching_ = false;
    // This step's pairs become the ones to compare with next time. Swapping lets both arrays reuse
    // their storage.
    previous_.swap(current_);
    current_.clear();
    // Pairs whose collider left during delivery are gone for good: no exit later.
    previous_.erase(std::remove_if(previous_.begin(), previous_.end(),
                                   [](const ContactRecord& r) { return !still_valid(r); }),
                    previous_.end());
}

void PhysicsWorld::deliver(ContactRecord& r, int side, int phase) {
    if (!still_valid(r)) return;
    Collider* self = side == 0 ? r.a : r.b;  // both non-null: still_valid
    Collider* other = side == 0 ? r.b : r.a;

    // One trace line per pair, not per side. Stays are left out because they repeat every step.
    if (side == 0 && phase != kStay) {
        Trace& tr = trace();
        if (tr.enabled()) {
            JsonLine l = tr.begin("contact");
            l.str("phase", phase == kEnter ? "enter" : "exit")
                .str("kind", r.trigger ? "trigger" : "collision")
                .str("a", r.a->game_object().name())
                .str("b", r.b->game_object().name());
            if (phase == kEnter && r.count > 0)
                l.num("x", double(r.point[0].x)).num("y", double(r.point[0].y)).num("z", double(r.point[0].z));
            tr.emit(l);
        }
    }

    Collision col;
    if (!r.trigger) {
        // Records are stored as a sees them; side 1 gets the mirror image. An impulse of (0, 3, 0)
        // on a is reported to b as (0, -3, 0), and normals and relative velocity flip too.
        float sign = side == 0 ? 1.0f : -1.0f;
        col.collider = other;
        col.rigidbody = other->attached_rigidbody();
        col.relative_velocity = r.relative_velocity * sign;
        // An exit carries the last step's record, whose points and impulse no longer apply, so
        // both are blanked. The relative velocity is still the one from that step.
        col.impulse = phase == kExit ? Vec3{} : r.impulse_on_a * sign;
        col.contact_count = phase == kExit ? 0 : r.count;
        for (int k = 0; k < col.contact_count; ++k)
            col.contacts[k] = ContactPoint{r.point[k], r.normal[k] * sign, r.separation[k], self, other};
    }

    // The collider's own object hears first, then its body's object if that is a different one.
    // When they are the same, targets[1] stays null and nothing is delivered twice.
    GameObject* targets[2] = {&self->game_object(), nullptr};
    if (const BodyImpl* b = self->impl()->body) {
        GameObject* body_obj = &b->owner->game_object();
        if (body_obj != targets[0]) targets[1] = body_obj;
    }
    for (GameObject* obj : targets) {
        if (!obj) continue;
        // Index loop: a handler may add components; every call re-checks that both colliders
        // are still in (a handler may deactivate either object).
        for (size_t k = 0; k < obj->components().size(); ++k) {
            // Returns rather than breaks: once the pair is gone, the body's object hears nothing
            // more either.
            if (!still_valid(r)) return;
            Component* c = obj->components()[k];
            if (r.trigger) {
                if (phase == kEnter)
                    c->on_trigger_enter(*other);
                else if (phase == kStay)
                    c->on_trigger_stay(*other);
                else
                    c->on_trigger_exit(*other);
            } else {
                if (phase == kEnter)
                    c->on_collision_enter(col);
                else if (phase == kStay)
                    c->on_collision_stay(col);
                else
                    c->on_collision_exit(col);
            }
        }
    }
}

}  // namespace qv
