// Flattening and culling shared by the GL and null devices.
#include "platform/render/render_queue.h"

#include <algorithm>
#include <cmath>

namespace qv {

void RenderQueue::push(MeshHandle mesh, MaterialHandle mat, const Mat4& model, Color tint,
                       uint32_t mask, bool cast, bool receive, const Aabb& local) {
    if (!local.valid()) return;
    QueuedInstance q;
    q.model = model;
    q.world = transform_aabb(local, model);
    q.tint = tint;
    q.mesh = mesh;
    q.material = mat;
    q.layer_mask = mask;
    q.cast_shadows = cast;
    q.receive_shadows = receive;
    instances_.push_back(q);
}

void RenderQueue::cull(const Frustum& f, uint32_t mask, Vec3 eye, float max_distance,
                       std::vector<uint32_t>& out) const {
    out.clear();
    float max2 = max_distance * max_distance;
    for (size_t i = 0; i < instances_.size(); ++i) {
        const QueuedInstance& q = instances_[i];
        if (!(q.layer_mask & mask)) continue;
        // Distance from the eye to the nearest point of the box.
        Vec3 d{std::max({q.world.min.x - eye.x, 0.0f, eye.x - q.world.max.x}),
               std::max({q.world.min.y - eye.y, 0.0f, eye.y - q.world.max.y}),
               std::max({q.world.min.z - eye.z, 0.0f, eye.z - q.world.max.z})};
        if (dot(d, d) > max2) continue;
        if (!f.intersects(q.world)) continue;
        out.push_back(uint32_t(i));
    }
}

void RenderQueue::view_order(const RenderFrame& frame, std::vector<int>& out) {
    out.clear();
    // Insertion sort: stable without std::stable_sort's temporary buffer (a heap
    // allocation every frame), and views are few.
    for (int i = 0; i < int(frame.views.size()); ++i) {
        int depth = frame.views[size_t(i)].depth;
        size_t j = out.size();
        out.push_back(i);
        for (; j > 0 && frame.views[size_t(out[j - 1])].depth > depth; --j) out[j] = out[j - 1];
        out[j] = i;
    }
}

float fog_cull_distance(const FogDesc& fog) {
    if (!fog.enabled || fog.density <= 0) return 1e30f;
    const float x = std::log(255.0f);  // fog factor below 1/255
    return fog.mode == FogMode::exponential ? x / fog.density : std::sqrt(x) / fog.density;
}

}  // namespace qv
