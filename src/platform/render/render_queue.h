// One frame's draw items and batch instances flattened into a single list with world
// bounds, and the per-view culling both devices run. Lists keep their capacity.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/render/frustum.h"
#include "platform/render/render_types.h"

namespace qv {

struct QueuedInstance {
    Mat4 model;
    Aabb world;
    Color tint;
    MeshHandle mesh;
    MaterialHandle material;
    uint32_t layer_mask = 1;
    bool cast_shadows = true;
    bool receive_shadows = true;
};

class RenderQueue {
public:
    // Items first (in order), then each batch's instances. `bounds(mesh)` returns the
    // local bounds or an invalid box for unknown meshes, which are dropped.
    template <class BoundsFn>
    void build(const RenderFrame& frame, BoundsFn&& bounds) {
        instances_.clear();
        submitted_ = 0;
        for (const DrawItem& it : frame.items) {
            ++submitted_;
            push(it.mesh, it.material, it.model, it.tint, it.layer_mask, it.cast_shadows,
                 it.receive_shadows, bounds(it.mesh));
        }
        for (const InstanceBatch& b : frame.batches) {
            Aabb local = bounds(b.mesh);
            bool tinted = b.tints.size() == b.models.size();
            for (size_t i = 0; i < b.models.size(); ++i) {
                ++submitted_;
                push(b.mesh, b.material, b.models[i], tinted ? b.tints[i] : Color{}, b.layer_mask,
                     b.cast_shadows, b.receive_shadows, local);
            }
        }
    }
    const std::vector<QueuedInstance>& instances() const { return instances_; }
    int submitted() const { return submitted_; }

    // Indices of instances that share a bit with `mask`, intersect the frustum and start
    // nearer than `max_distance` from `eye`.
    void cull(const Frustum& f, uint32_t mask, Vec3 eye, float max_distance,
              std::vector<uint32_t>& out) const;

    // Frame order of the views: by depth, ties by submission order.
    static void view_order(const RenderFrame& frame, std::vector<int>& out);

private:
    void push(MeshHandle mesh, MaterialHandle mat, const Mat4& model, Color tint, uint32_t mask,
              bool cast, bool receive, const Aabb& local);
    std::vector<QueuedInstance> instances_;
    int submitted_ = 0;
};

// Past this distance fog hides everything to within one step of 8-bit colour.
float fog_cull_distance(const FogDesc& fog);

}  // namespace qv
