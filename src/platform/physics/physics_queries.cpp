// Ray casts and line tests: Bullet's broadphase finds the candidates, exact ray tests
// against boxes, spheres and capsules pick the first hit. A ray starting inside a shape
// does not hit that shape.
#include <algorithm>
#include <cmath>

#include "platform/physics/collider.h"
#include "platform/physics/physics_internal.h"
#include "platform/physics/physics_world.h"

namespace qv {

using namespace physics_detail;

namespace {

// An endless ray is cast this far.
constexpr float kFarRay = 1e5f;

// Entry distance of a ray (o + t d, |d| = 1) into a box centred at the origin, or -1.
float ray_box(const btVector3& o, const btVector3& d, const btVector3& h, btVector3& normal) {
    // Cuts the ray by three pairs of planes and keeps the latest entry and the earliest exit. From
    // (-3, 0, 0) along +x into half extents of 1, x gives 2 to 4, so the hit is at 2 with normal
    // -x.
    float t_in = -1e30f, t_out = 1e30f;
    int axis = -1;
    for (int i = 0; i < 3; ++i) {
        // Parallel to this pair of planes: the ray is either outside them for its whole length or
        // not limited by them. Dividing by d[i] would blow up.
        if (std::fabs(d[i]) < 1e-12f) {
            if (std::fabs(o[i]) > h[i]) return -1;
            continue;
        }
        float inv = 1.0f / d[i];
        float t1 = (-h[i] - o[i]) * inv, t2 = (h[i] - o[i]) * inv;
        if (t1 > t2) std::swap(t1, t2);
        if (t1 > t_in) {
            t_in = t1;
            // The last planes entered are the face that is hit.
            axis = i;
        }
        t_out = std::min(t_out, t2);
        if (t_in > t_out) return -1;
    }
    if (axis < 0 || t_in < 0) return -1;  // behind, or starting inside
    normal.setZero();
    normal[axis] = d[axis] > 0 ? -1.0f : 1.0f;
    return t_in;
}

// Solves t² + 2bt + c = 0, which needs d to have length 1. From (-3, 0, 0) along +x with r = 1: b
// = -3, c = 8, disc = 1, so t = 3 - 1 = 2. A sphere behind the ray gives a negative t.
float ray_sphere(const btVector3& o, const btVector3& d, float r, btVector3& normal) {
    float b = o.dot(d), c = o.dot(o) - r * r;
    if (c <= 0) return -1;  // inside
    float disc = b * b - c;
    if (disc < 0) return -1;
    float t = -b - std::sqrt(disc);
    if (t < 0) return -1;
    normal = (o + d * t) / r;
    return t;
}

// Capsule along `axis`, cylinder half length hh, radius r.
float ray_capsule(const btVector3& o, const btVector3& d, int axis, float hh, float r,
                  btVector3& normal) {
    // The closest point to the start on the capsule's inner segment; within r of it means inside.
    float oa = std::clamp(o[axis], -hh, hh);
    btVector3 nearest(0, 0, 0);
    nearest[axis] = oa;
    if ((o - nearest).length2() <= r * r) return -1;  // inside
    float best = -1;
    btVector3 po = o, pd = d;
    // Dropping the axis component turns the side into a circle test in the plane across it. pd is
    // then shorter than 1 for a slanted ray, so a stays in the formula and t is still a distance
    // along the full ray.
    po[axis] = 0;
    pd[axis] = 0;
    float a = pd.dot(pd);
    // A ray along the axis can only enter through a cap.
    if (a > 1e-12f) {
        float b = po.dot(pd), c = po.dot(po) - r * r;
        float disc = b * b - a * c;
        if (disc >= 0) {
            float t = (-b - std::sqrt(disc)) / a;
            float along = o[axis] + t * d[axis];
            // The circle test treats the cylinder as endless; a hit beyond the straight part is
            // left to the end spheres.
            if (t >= 0 && std::fabs(along) <= hh) {
                best = t;
                normal = (po + pd * t) / r;
            }
        }
    }
    // Whole spheres are tested, even the halves buried in the cylinder. A ray reaching a buried
    // half has already entered the capsule elsewhere, so the smaller t wins.
    for (float end : {-hh, hh}) {
        btVector3 c(0, 0, 0);
        c[axis] = end;
        btVector3 n;
        float t = ray_sphere(o - c, d, r, n);
        if (t >= 0 && (best < 0 || t < best)) {
            best = t;
            normal = n;
        }
    }
    return best;
}

float ray_shape(const ColliderImpl& c, const btTransform& pose, const btVector3& from,
                const btVector3& dir, btVector3& normal) {
    // The pose only turns and moves, since scale is built into the shape, so t means the same
    // distance in both frames. The direction is turned but not moved.
    btTransform inv = pose.inverse();
    btVector3 o = inv * from;
    btVector3 d = inv.getBasis() * dir;
    btVector3 n;
    float t = -1;
    switch (c.shape_type) {
        case kBoxType:
            // Bullet stores a box's extents shrunk by its margin; this call gives the full ones.
            t = ray_box(o, d, static_cast<const btBoxShape*>(c.shape.get())->getHalfExtentsWithMargin(), n);
            break;
        case kSphereType:
            t = ray_sphere(o, d, static_cast<const btSphereShape*>(c.shape.get())->getRadius(), n);
            break;
        default: {
            auto* cap = static_cast<const btCapsuleShape*>(c.shape.get());
            t = ray_capsule(o, d, cap->getUpAxis(), cap->getHalfHeight(), cap->getRadius(), n);
        }
    }
    if (t >= 0) normal = pose.getBasis() * n;
    return t;
}

struct RayQuery final : btBroadphaseRayCallback {
    btVector3 from, dir;
    float reach = 0;
    uint32_t mask = kAllLayers;
    bool triggers = true;
    const ColliderImpl* hit = nullptr;
    float best = 0;
    btVector3 normal{0, 0, 0};

    bool accepts(const ColliderImpl& c) const {
        if (!((mask >> layer_bits(c.owner->layer())) & 1u)) return false;
        return triggers || !(c.place == Place::kStandalone && c.proxy.trigger);
    }
    void test(const ColliderImpl& c, const btTransform& pose) {
        if (!accepts(c)) return;
        btVector3 n;
        float t = ray_shape(c, pose, from, dir, n);
        // best starts at the reach, so farther hits fall out here. At an equal distance the first
        // shape tested is kept.
        if (t >= 0 && t < best) {
            best = t;
            hit = &c;
            normal = n;
        }
    }
    bool process(const btBroadphaseProxy* p) override {
        auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
        const ProxyInfo& i = info_of(o);
        if (i.empty) return true;
        if (i.collider) {
            test(*i.collider, o->getWorldTransform());
            return true;
        }
        // Without a collider the entry is a body. A single solid sits directly in the body's
        // frame, while compound children each add their own transform.
        const BodyImpl& b = *i.body;
        if (b.solids.size() == 1) {
            test(*b.solids[0], o->getWorldTransform());
        } else if (b.compound) {
            for (size_t k = 0; k < b.solids.size(); ++k)
                test(*b.solids[k], o->getWorldTransform() * b.compound->getChildTransform(int(k)));
        }
        return true;
    }
};

}  // namespace

bool PhysicsWorld::raycast(Vec3 origin, Vec3 direction, float max_distance, uint32_t layer_mask,
                           RaycastHit* hit, QueryTriggers triggers) {
    float len = length(direction);
    // Written as negations so that NaN is refused too.
    if (!(len > 1e-9f) || !(max_distance > 0)) return false;
    sync();
    // A unit direction makes max_distance a world length: (0, 0, 10) with a limit of 5 reaches 5,
    // not 50.
    Vec3 d = direction / len;
    RayQuery q;
    q.from = to_bt(origin);
    q.dir = to_bt(d);
    q.reach = std::min(max_distance, kFarRay);
    q.best = q.reach;
    q.mask = layer_mask;
    q.triggers = triggers == QueryTriggers::kCollide ||
                 (triggers == QueryTriggers::kUseGlobal && queries_hit_triggers);
    const float dv[3] = {d.x, d.y, d.z};
    for (int i = 0; i < 3; ++i) {
        // Bullet's box test multiplies by these inverses, so a zero component gets a huge number
        // instead of a division by zero. The signs tell it which side of a box comes first.
        q.m_rayDirectionInverse[i] = dv[i] == 0 ? float(BT_LARGE_FLOAT) : 1.0f / dv[i];
        q.m_signs[i] = q.m_rayDirectionInverse[i] < 0;
    }
    q.m_lambda_max = q.reach;
    btVector3 to = q.from + q.dir * q.reach;
    bt_->broadphase.rayTest(q.from, to, q);
    // On a miss, hit is left as the caller had it.
    if (!q.hit) return false;
    if (hit) {
        hit->collider = q.hit->owner;
        hit->distance = q.best;
        hit->point = origin + d * q.best;
        hit->normal = normalize(to_qv(q.normal));
    }
    return true;
}

bool PhysicsWorld::linecast(Vec3 from, Vec3 to, uint32_t layer_mask, RaycastHit* hit,
                            QueryTriggers triggers) {
    Vec3 d = to - from;
    // The raw difference is enough because raycast normalizes it. Equal end points have length
    // zero and return false.
    return raycast(from, d, length(d), layer_mask, hit, triggers);
}

}  // namespace qv
