// Headless drawing: keeps what would be drawn (views, items, what each view sees after
// culling) so tests and headless runs see the same visibility as the GL device.
#pragma once

#include <vector>

#include "platform/render/render_device.h"
#include "platform/render/render_queue.h"
#include "platform/render/resource_table.h"
#include "platform/render/window_screen.h"

namespace qv {

// Acts as render device and window at once, both backed by the same members, so a test can change
// the size and have the next frame culled for it. Resources live in three handle tables; render()
// turns a frame into the queue, the visible lists and the counters, and the inline getters expose
// those afterwards. Operations that would need pixels or a real screen do nothing or give a fixed
// answer.
class NullRenderDevice final : public RenderDevice, public WindowScreen {
public:
    explicit NullRenderDevice(int width = 1280, int height = 720);

    const char* name() const override { return "null"; }
    MeshHandle create_mesh(const MeshData& data) override;
    void update_mesh(MeshHandle mesh, const MeshData& data) override;
    void destroy_mesh(MeshHandle mesh) override;
    Aabb mesh_bounds(MeshHandle mesh) const override;
    // No LOD link is stored, so a mesh's bounds come from its own data alone.
    void set_mesh_lod(MeshHandle, MeshHandle, float) override {}
    TextureHandle create_texture(const TextureDesc& desc, const void* pixels) override;
    // create_texture() keeps the description and not the pixels, so there is nothing to update.
    void update_texture(TextureHandle, int, int, int, int, const void*) override {}
    void destroy_texture(TextureHandle tex) override;
    TextureDesc texture_desc(TextureHandle tex) const override;
    MaterialHandle create_material(const MaterialDesc& desc) override;
    void update_material(MaterialHandle mat, const MaterialDesc& desc) override;
    void destroy_material(MaterialHandle mat) override;
    const MaterialDesc* material_desc(MaterialHandle mat) const override;

    // Shares its value with width() and pixel_width(), so set_resolution() changes them all
    // together.
    int frame_width() const override { return width_; }
    int frame_height() const override { return height_; }
    void render(const RenderFrame& frame) override;
    bool capture(Image&) override { return false; }
    // Counted apart from frames_, so a test can tell rendering from presenting.
    void present() override { ++presented_; }
    const RenderStats& stats() const override { return stats_; }

    // [SECTION] What the last frame would have drawn.
    const std::vector<ViewDesc>& views() const { return views_; }
    // The flattened instances (items, then batch instances) and, per view in frame order,
    // the indices of those it sees.
    const std::vector<QueuedInstance>& instances() const { return queue_.instances(); }
    // The index is not checked. Keep it below views().size(): slots beyond that can still hold the
    // result of an earlier frame.
    const std::vector<uint32_t>& visible(size_t view) const { return visible_[view]; }
    const std::vector<int>& view_order() const { return order_; }
    int particle_count() const { return particles_; }
    int overlay_count() const { return overlay_; }
    int frames_rendered() const { return frames_; }
    int frames_presented() const { return presented_; }
    size_t live_meshes() const { return meshes_.live_count(); }

    // [SECTION] Screen.
    int width() const override { return width_; }
    int height() const override { return height_; }
    // Window units and pixels are the same here, as on a display with a scale of 1.
    int pixel_width() const override { return width_; }
    int pixel_height() const override { return height_; }
    bool fullscreen() const override { return fullscreen_; }
    void set_resolution(int w, int h, bool fs) override;
    void toggle_fullscreen() override { fullscreen_ = !fullscreen_; }
    void set_vsync(bool) override {}
    bool focused() const override { return true; }
    int system_memory_mb() const override { return 4096; }
    // Records the link instead of opening it and reports success; only the latest one is kept.
    bool open_url(const std::string& url) override {
        last_url_ = url;
        return true;
    }
    const std::string& last_url() const { return last_url_; }

private:
    ResourceTable<MeshHandle, Aabb> meshes_;
    ResourceTable<TextureHandle, TextureDesc> textures_;
    ResourceTable<MaterialHandle, MaterialDesc> materials_;
    RenderQueue queue_;
    std::vector<ViewDesc> views_;
    // Can be longer than views_, because render() never shrinks it.
    std::vector<std::vector<uint32_t>> visible_;
    std::vector<int> order_;
    RenderStats stats_;
    int width_, height_;
    bool fullscreen_ = false;
    // render() replaces particles_ and overlay_ each time, while frames_ and presented_ keep
    // counting for the life of the device.
    int particles_ = 0, overlay_ = 0, frames_ = 0, presented_ = 0;
    std::string last_url_;
};

}  // namespace qv
