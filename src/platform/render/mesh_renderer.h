// MeshRenderer component: draws one mesh with one material at its transform while it is
// enabled. Renderers sharing mesh, material and flags are drawn as one instanced batch.
// Visibility to any camera is judged here (the same with and without a GPU) and told to
// every component of the object as on_become_visible / on_become_invisible.
#pragma once

#include <cstdint>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/render/render_types.h"

namespace qv {

class RenderSystem;

class MeshRenderer final : public Component {
public:
    MeshRenderer() = default;
    MeshRenderer(MeshHandle mesh, MaterialHandle material) : mesh_(mesh), material_(material) {}
    MeshRenderer(const MeshRenderer& o);

    MeshHandle mesh() const { return mesh_; }
    void set_mesh(MeshHandle m);
    // None draws with the render system's default material (white, vertex colours).
    MaterialHandle material() const { return material_; }
    void set_material(MaterialHandle m);
    bool cast_shadows() const { return cast_; }
    void set_cast_shadows(bool on);
    bool receive_shadows() const { return receive_; }
    void set_receive_shadows(bool on);
    // Multiplies the material colour for this renderer only.
    Color tint() const { return tint_; }
    void set_tint(Color c) { tint_ = c; }

    // Some camera saw it in the last drawn frame.
    bool is_visible() const { return visible_; }
    // World box as of the last drawn frame (invalid before the first).
    const Aabb& bounds() const { return world_; }

    void on_enable() override;
    void on_disable() override;

private:
    friend class RenderSystem;
    void changed();

    MeshHandle mesh_;
    MaterialHandle material_;
    Color tint_{1, 1, 1, 1};
    bool cast_ = true;
    bool receive_ = true;

    // Kept by the render system.
    bool visible_ = false;
    int32_t bucket_ = -1;  // batch it is drawn in
    int32_t index_ = -1;   // place in that batch
    int32_t layer_ = 0;    // layer when it was batched
    uint32_t version_ = 0;  // transform version of `world_`
    Aabb local_;
    Aabb world_;
};

}  // namespace qv
