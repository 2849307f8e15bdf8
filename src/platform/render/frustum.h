// View frustum planes and the culling tests the renderer and the scene side share, so
// "became visible" means the same with and without a GPU.
#pragma once

#include "platform/core/math.h"
#include "platform/render/render_types.h"

namespace qv {

struct Plane {
    Vec3 normal;  // points into the frustum
    float d = 0;
    float distance(Vec3 p) const { return dot(normal, p) + d; }
};

struct Frustum {
    Plane planes[6];  // left, right, bottom, top, near, far

    // From a GL clip matrix (projection * view): what it maps into [-1, 1]^3.
    static Frustum from_matrix(const Mat4& view_proj);
    bool contains(Vec3 p) const;
    bool intersects(const Aabb& box) const;
    bool intersects_sphere(Vec3 center, float radius) const;
};

// The world box around a local box after a transform (exact for the corners' hull).
Aabb transform_aabb(const Aabb& local, const Mat4& m);

}  // namespace qv
