// Mesh renderer settings; batching, bounds and visibility live in the render system.
#include "platform/render/mesh_renderer.h"

#include "platform/core/game_object.h"
#include "platform/render/render_system.h"

namespace qv {

// Holds one object's mesh, material and shadow settings and tells the render system when they
// change. Setters ignore an equal value, and otherwise store the new one before asking for a
// rebatch, so the system reads current settings. Copying takes the settings but not bucket_ or
// version_.
MeshRenderer::MeshRenderer(const MeshRenderer& o)
    : Component(o),
      mesh_(o.mesh_),
      material_(o.material_),
      tint_(o.tint_),
      cast_(o.cast_),
      receive_(o.receive_) {}

void MeshRenderer::changed() {
    // A negative bucket_ means no batch to leave, so the setting is just stored.
    if (bucket_ < 0) return;
    if (RenderSystem* rs = RenderSystem::find()) rs->rebatch(*this);
}

void MeshRenderer::set_mesh(MeshHandle m) {
    if (m == mesh_) return;
    mesh_ = m;
    version_ = 0;  // new local bounds
    changed();
}

void MeshRenderer::set_material(MaterialHandle m) {
    if (m == material_) return;
    material_ = m;
    changed();
}

void MeshRenderer::set_cast_shadows(bool on) {
    if (on == cast_) return;
    cast_ = on;
    changed();
}

void MeshRenderer::set_receive_shadows(bool on) {
    if (on == receive_) return;
    receive_ = on;
    changed();
}

void MeshRenderer::on_enable() {
    version_ = 0;
    if (RenderSystem* rs = RenderSystem::find()) rs->add(*this);
}

void MeshRenderer::on_disable() {
    if (RenderSystem* rs = RenderSystem::find()) rs->remove(*this);
}

}  // namespace qv
