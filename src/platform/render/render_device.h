// The drawing backend as the scene side sees it: resources behind handles, then one
// RenderFrame per frame. Scene code never touches GL; backends implement this.
#pragma once

#include <span>

#include "platform/render/image.h"
#include "platform/render/render_types.h"

namespace qv {

class RenderDevice {
public:
    virtual ~RenderDevice() = default;
    virtual const char* name() const = 0;

    // [SECTION] Resources. Updates keep the handle; destroying a handle twice is harmless.
    virtual MeshHandle create_mesh(const MeshData& data) = 0;
    virtual void update_mesh(MeshHandle mesh, const MeshData& data) = 0;
    virtual void destroy_mesh(MeshHandle mesh) = 0;
    // Local bounds, for culling on the scene side; invalid for an unknown handle.
    virtual Aabb mesh_bounds(MeshHandle mesh) const = 0;
    // Copies of `mesh` whose centre is further than `distance` from the camera draw (and
    // cast) with `coarse` instead; none or a distance <= 0 switches it off. On llvmpipe
    // every small far triangle costs a whole shaded block, so far detail is expensive.
    virtual void set_mesh_lod(MeshHandle mesh, MeshHandle coarse, float distance) = 0;

    // pixels: width * height * 4 (rgba8) or width * height (r8) bytes, rows top first;
    // null leaves the texture uncleared (render targets).
    virtual TextureHandle create_texture(const TextureDesc& desc, const void* pixels) = 0;
    virtual void update_texture(TextureHandle tex, int x, int y, int w, int h,
                                const void* pixels) = 0;
    virtual void destroy_texture(TextureHandle tex) = 0;
    virtual TextureDesc texture_desc(TextureHandle tex) const = 0;
    // Decodes PNG or JPEG bytes; none when they are not an image.
    TextureHandle create_texture_from_encoded(std::span<const uint8_t> bytes,
                                              TextureFilter filter = TextureFilter::linear) {
        Image img;
        if (!decode_image(bytes, img)) return {};
        return create_texture_from_image(img, filter);
    }
    TextureHandle create_texture_from_image(const Image& img,
                                            TextureFilter filter = TextureFilter::linear) {
        TextureDesc d;
        d.width = img.width;
        d.height = img.height;
        d.filter = filter;
        return create_texture(d, img.rgba.data());
    }

    virtual MaterialHandle create_material(const MaterialDesc& desc) = 0;
    // Cheap enough to call every frame (texture offsets that scroll).
    virtual void update_material(MaterialHandle mat, const MaterialDesc& desc) = 0;
    virtual void destroy_material(MaterialHandle mat) = 0;
    virtual const MaterialDesc* material_desc(MaterialHandle mat) const = 0;

    // [SECTION] Frames.

    // Size in pixels of what views with no target draw into (the window's drawable).
    virtual int frame_width() const = 0;
    virtual int frame_height() const = 0;
    // Draws the frame's views in depth order, then its overlay. Items naming unknown
    // handles are skipped.
    virtual void render(const RenderFrame& frame) = 0;
    // The frame render() just drew, RGBA with alpha 255, rows top first. False when the
    // device has no pixels (the null device).
    virtual bool capture(Image& out) = 0;
    // Shows the frame (swaps buffers).
    virtual void present() = 0;
    // Honours RenderFrame::view_scale.
    virtual bool scales_views() const { return false; }
    virtual const RenderStats& stats() const = 0;
};

}  // namespace qv
