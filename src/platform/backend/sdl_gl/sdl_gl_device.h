// The SDL2 window with an OpenGL 3.3 core (or OpenGL ES 3.0) context, and the renderer
// that draws RenderFrames into it. The only code that names GL; scene code sees
// RenderDevice and Screen.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/render/render_device.h"
#include "platform/render/render_queue.h"
#include "platform/render/resource_table.h"
#include "platform/render/window_screen.h"

struct SDL_Window;
union SDL_Event;

namespace qv {

struct WindowDesc {
    std::string title = "Quorvel";
    int width = 1280, height = 720;
    bool fullscreen = false;
    bool resizable = true;
    bool high_dpi = true;
    bool vsync = true;
    bool hidden = false;
    // Try OpenGL ES 3.0 first (the web's profile) instead of falling back to it.
    bool prefer_es = false;
};

class SdlGlDevice final : public RenderDevice, public WindowScreen {
public:
    // Null, with the reason in `error`, when no window or GL context can be made.
    static std::unique_ptr<SdlGlDevice> create(const WindowDesc& desc, std::string* error = nullptr);
    ~SdlGlDevice() override;
    SdlGlDevice(const SdlGlDevice&) = delete;
    SdlGlDevice& operator=(const SdlGlDevice&) = delete;

    const char* name() const override { return "sdl_gl"; }
    // "GL 3.3 core" or "GLES 3.0", plus the GL renderer string.
    const std::string& context_info() const { return context_info_; }
    bool is_es() const { return es_; }
    // Still shadow casters kept in a map drawn again only when due (on by default); off,
    // every caster is drawn every frame into a map fitted to the view alone.
    void set_shadow_cache(bool on);
    int64_t shadow_map_redraws() const;
    // What each pass of the last frame cost, drawing included: when on, the device waits
    // for the GL after every pass (so frames get slower); for measuring, never for play.
    enum Pass { kPassShadow, kPassViewSetup, kPassOpaque, kPassSky, kPassTransparent, kPassToWindow,
                kPassOverlay, kPassCount };
    static const char* pass_name(int pass);
    void set_pass_timing(bool on);
    const double* pass_ms() const;
    // Views put onto the window a frame after they are drawn, so that a rasteriser on the
    // CPU never waits with nothing queued (on by default there, off on a GPU). Pictures
    // taken with capture() still show a frame's own views.
    void set_late_views(bool on);
    bool late_views() const;
    // Soft shadows from gathered compares where GL has them (on by default there); returns
    // whether they are.
    bool set_shadow_gather(bool on);
    // The interface kept in a layer and drawn again only where it changed (on by default
    // on a CPU rasteriser, off on a GPU).
    void set_overlay_layer(bool on);
    bool overlay_layer() const;

    // [SECTION] RenderDevice.
    MeshHandle create_mesh(const MeshData& data) override;
    void update_mesh(MeshHandle mesh, const MeshData& data) override;
    void destroy_mesh(MeshHandle mesh) override;
    Aabb mesh_bounds(MeshHandle mesh) const override;
    void set_mesh_lod(MeshHandle mesh, MeshHandle coarse, float distance) override;
    TextureHandle create_texture(const TextureDesc& desc, const void* pixels) override;
    void update_texture(TextureHandle tex, int x, int y, int w, int h, const void* pixels) override;
    void destroy_texture(TextureHandle tex) override;
    TextureDesc texture_desc(TextureHandle tex) const override;
    MaterialHandle create_material(const MaterialDesc& desc) override;
    void update_material(MaterialHandle mat, const MaterialDesc& desc) override;
    void destroy_material(MaterialHandle mat) override;
    const MaterialDesc* material_desc(MaterialHandle mat) const override;
    int frame_width() const override { return pixel_w_; }
    int frame_height() const override { return pixel_h_; }
    void render(const RenderFrame& frame) override;
    bool capture(Image& out) override;
    void present() override;
    bool scales_views() const override { return true; }
    const RenderStats& stats() const override { return stats_; }

    // [SECTION] Screen.
    int width() const override { return window_w_; }
    int height() const override { return window_h_; }
    int pixel_width() const override { return pixel_w_; }
    int pixel_height() const override { return pixel_h_; }
    bool fullscreen() const override { return fullscreen_; }
    void set_resolution(int w, int h, bool fullscreen) override;
    void toggle_fullscreen() override;
    void set_vsync(bool on) override;
    bool focused() const override { return focused_; }
    int system_memory_mb() const override;
    bool open_url(const std::string& url) override;

    // [SECTION] Events. The input device pumps SDL's queue and hands every event here
    // first: window size, focus, quit, and the full-screen keys (F11, Alt+Enter).
    // Returns true when the event was the window's alone (keys always go on to input).
    bool handle_window_event(const SDL_Event& e);
    bool quit_requested() const { return quit_requested_; }
    // Drains the queue when no input device does (tools, tests).
    void pump_events();
    SDL_Window* window() const { return window_; }

    struct Impl;

private:
    SdlGlDevice();
    void refresh_size();
    // SDL's offscreen driver makes the GL surface once, at the window's first size, and
    // never resizes it: a new size there needs a new window for the same context.
    void remake_fixed_surface();
    bool fixed_surface_ = false;
    int surface_w_ = 0, surface_h_ = 0;
    // In the browser the canvas follows the page, in portrait or landscape; a resolution
    // only caps its pixels (long side, short side), keeping the page's shape.
    void fit_canvas();
    int cap_long_ = 0, cap_short_ = 0;

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    std::unique_ptr<Impl> impl_;
    std::string context_info_;
    RenderStats stats_;
    int window_w_ = 0, window_h_ = 0, pixel_w_ = 0, pixel_h_ = 0;
    bool es_ = false;
    bool fullscreen_ = false;
    bool focused_ = true;
    bool quit_requested_ = false;
};

}  // namespace qv
