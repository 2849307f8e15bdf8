// Plane extraction from the clip matrix and conservative box tests.
#include "platform/render/frustum.h"

namespace qv {

// Turns a clip matrix into six inward-facing planes and tests points, boxes and spheres against
// them, one plane at a time. A shape is rejected as soon as it lies wholly behind one plane, so a
// box or sphere near a corner can pass while still outside. The normals are scaled to unit length,
// so distances compare directly with a radius.
Frustum Frustum::from_matrix(const Mat4& m) {
    auto row = [&](int r) { return Vec4{m.at(r, 0), m.at(r, 1), m.at(r, 2), m.at(r, 3)}; };
    Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    auto make = [](Vec4 a, Vec4 b, float s) {
        Vec3 n{a.x + s * b.x, a.y + s * b.y, a.z + s * b.z};
        float d = a.w + s * b.w;
        float l = length(n);
        if (l > 0) {
            n = n / l;
            d /= l;
        }
        return Plane{n, d};
    };
    Frustum f;
    // A point is inside when -w <= x <= w, so row 3 plus row 0 gives x + w >= 0 and row 3 minus
    // row 0 gives w - x >= 0.
    f.planes[0] = make(r3, r0, 1);
    f.planes[1] = make(r3, r0, -1);
    f.planes[2] = make(r3, r1, 1);
    f.planes[3] = make(r3, r1, -1);
    f.planes[4] = make(r3, r2, 1);
    f.planes[5] = make(r3, r2, -1);
    return f;
}

bool Frustum::contains(Vec3 p) const {
    for (const Plane& pl : planes)
        if (pl.distance(p) < 0) return false;
    return true;
}

bool Frustum::intersects(const Aabb& box) const {
    if (!box.valid()) return false;
    Vec3 c = box.center(), e = box.extents();
    for (const Plane& pl : planes) {
        // The box's reach along the normal: normal (0.6, 0.8, 0) with extents (1, 2, 3) gives 0.6
        // + 1.6 = 2.2.
        float r = std::fabs(pl.normal.x) * e.x + std::fabs(pl.normal.y) * e.y +
                  std::fabs(pl.normal.z) * e.z;
        if (pl.distance(c) < -r) return false;
    }
    return true;
}

bool Frustum::intersects_sphere(Vec3 center, float radius) const {
    for (const Plane& pl : planes)
        if (pl.distance(center) < -radius) return false;
    return true;
}

Aabb transform_aabb(const Aabb& local, const Mat4& m) {
    if (!local.valid()) return local;
    Vec3 c = m.transform_point(local.center());
    Vec3 e = local.extents();
    Vec3 we{std::fabs(m.at(0, 0)) * e.x + std::fabs(m.at(0, 1)) * e.y + std::fabs(m.at(0, 2)) * e.z,
            std::fabs(m.at(1, 0)) * e.x + std::fabs(m.at(1, 1)) * e.y + std::fabs(m.at(1, 2)) * e.z,
            std::fabs(m.at(2, 0)) * e.x + std::fabs(m.at(2, 1)) * e.y + std::fabs(m.at(2, 2)) * e.z};
    Aabb r;
    r.min = c - we;
    r.max = c + we;
    return r;
}

}  // namespace qv
