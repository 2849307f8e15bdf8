// Null drawing device: resource bookkeeping and culling, no pixels.
#include "platform/backend/null/null_render_device.h"

#include "platform/render/camera_math.h"

namespace qv {

// Keeps only the bounds of meshes and the descriptions of textures and materials, and runs the
// visibility part of a frame without drawing. render() flattens the frame into the queue, copies
// the views, culls the instances for each view into visible_ and fills stats_ from the results.
// These results describe the last rendered frame until the next render() replaces them.
NullRenderDevice::NullRenderDevice(int width, int height) : width_(width), height_(height) {}

MeshHandle NullRenderDevice::create_mesh(const MeshData& data) { return meshes_.add(data.bounds()); }
void NullRenderDevice::update_mesh(MeshHandle mesh, const MeshData& data) {
    // A handle that the table does not find is ignored, here and in update_material().
    if (Aabb* b = meshes_.get(mesh)) *b = data.bounds();
}
void NullRenderDevice::destroy_mesh(MeshHandle mesh) { meshes_.remove(mesh); }
Aabb NullRenderDevice::mesh_bounds(MeshHandle mesh) const {
    const Aabb* b = meshes_.get(mesh);
    return b ? *b : Aabb{};
}

TextureHandle NullRenderDevice::create_texture(const TextureDesc& desc, const void*) {
    // A size of zero or below yields a default handle and leaves the table untouched.
    if (desc.width <= 0 || desc.height <= 0) return {};
    return textures_.add(desc);
}
void NullRenderDevice::destroy_texture(TextureHandle tex) { textures_.remove(tex); }
TextureDesc NullRenderDevice::texture_desc(TextureHandle tex) const {
    const TextureDesc* d = textures_.get(tex);
    return d ? *d : TextureDesc{};
}

MaterialHandle NullRenderDevice::create_material(const MaterialDesc& desc) { return materials_.add(desc); }
void NullRenderDevice::update_material(MaterialHandle mat, const MaterialDesc& desc) {
    if (MaterialDesc* d = materials_.get(mat)) *d = desc;
}
void NullRenderDevice::destroy_material(MaterialHandle mat) { materials_.remove(mat); }
const MaterialDesc* NullRenderDevice::material_desc(MaterialHandle mat) const { return materials_.get(mat); }

void NullRenderDevice::set_resolution(int w, int h, bool fs) {
    // A bad size keeps the old one, but the fullscreen flag is taken either way.
    if (w > 0 && h > 0) {
        width_ = w;
        height_ = h;
    }
    fullscreen_ = fs;
}

void NullRenderDevice::render(const RenderFrame& frame) {
    ++frames_;
    // Has to come before the culling below, which works on the instances gathered here.
    queue_.build(frame, [&](MeshHandle m) { return mesh_bounds(m); });
    views_.assign(frame.views.begin(), frame.views.end());
    RenderQueue::view_order(frame, order_);
    // Grows but never shrinks, so the lists of earlier frames can be reused when the number of
    // views varies.
    if (visible_.size() < views_.size()) visible_.resize(views_.size());
    stats_ = {};
    stats_.views = int(views_.size());
    stats_.instances_submitted = queue_.submitted();
    float fog_far = fog_cull_distance(frame.fog);
    for (size_t v = 0; v < views_.size(); ++v) {
        const ViewDesc& view = views_[v];
        int tw = width_, th = height_;
        if (view.target) {
            TextureDesc d = texture_desc(view.target);
            tw = d.width;
            th = d.height;
        }
        Rect px = viewport_pixels(view.viewport, tw, th);
        // A 1280 by 720 area gives about 1.78; an empty height falls back to 1 instead of dividing
        // by zero.
        float aspect = px.h > 0 ? px.w / px.h : 1.0f;
        Frustum f = Frustum::from_matrix(view_projection(view.camera, aspect));
        queue_.cull(f, view.cull_mask, view.camera.position, fog_far, visible_[v]);
        // Summed over the views: an instance seen by two views counts twice, so the total can
        // exceed instances_submitted.
        stats_.instances_drawn += int(visible_[v].size());
    }
    particles_ = 0;
    for (const ParticleBatch& p : frame.particles) particles_ += int(p.particles.size());
    overlay_ = int(frame.overlay.size());
    stats_.particles_drawn = particles_;
    stats_.overlay_quads = overlay_;
}

}  // namespace qv
