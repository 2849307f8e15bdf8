// The engine side of drawing: owns the device, keeps the live cameras, renderers, lights
// and particle systems (registered as they enable), builds one RenderFrame per frame,
// judges visibility, presents, and writes screen captures at the end of the frame.
// Steady frames allocate nothing and search nothing by name or tag.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/render/frustum.h"
#include "platform/render/image.h"
#include "platform/render/render_device.h"
#include "platform/render/render_settings.h"
#include "platform/render/resolution_governor.h"

namespace qv {

class Camera;
class Light;
class MeshRenderer;
class ParticleSystem;

// Adds to the frame after the scene is in it (the interface's overlay quads).
class RenderContributor {
public:
    virtual ~RenderContributor() = default;
    virtual void contribute(RenderFrame& frame) = 0;
};

struct RenderSystemStats {
    int cameras = 0;             // views drawn
    int renderers = 0;           // enabled mesh renderers
    int visible_renderers = 0;   // seen by some camera
    int batches = 0;             // instanced batches submitted
    int particle_systems = 0;    // with live particles
    int particles = 0;
    int became_visible = 0;      // notifications sent in the last frame
    int became_invisible = 0;
    int64_t frames = 0;
};

class RenderSystem final : public EngineModule, public DumpSection {
public:
    explicit RenderSystem(std::unique_ptr<RenderDevice> device);
    ~RenderSystem() override;
    RenderSystem(const RenderSystem&) = delete;
    RenderSystem& operator=(const RenderSystem&) = delete;

    // The running system; find() is null when there is none.
    static RenderSystem* find();
    static RenderSystem& current();

    RenderDevice& device() { return *device_; }
    // Different for every render system made in the process, so caches of device handles
    // can tell a new device from an old one at the same address.
    uint64_t serial() const { return serial_; }
    const RenderDevice& device() const { return *device_; }
    // White, lit, vertex-coloured: what renderers with no material draw with.
    MaterialHandle default_material() const { return default_material_; }

    // [SECTION] Scene-wide settings: reset to defaults before each scene is built.
    RenderSettings& settings() { return settings_; }
    void reset_settings() { settings_ = RenderSettings{}; }

    // [SECTION] Quality switches of the settings screen; they last across scenes.
    void set_shadows_enabled(bool on) { shadows_on_ = on; }
    bool shadows_enabled() const { return shadows_on_; }
    // Off: soft shadows are drawn hard.
    void set_soft_shadows(bool on) { soft_shadows_ = on; }
    bool soft_shadows() const { return soft_shadows_; }
    void set_shadow_resolution(int texels) { shadow_resolution_ = texels; }
    // Dynamic resolution: the 3D views are drawn smaller, down to `lowest` of the window's
    // width and height, when the last frames took longer than the target frame rate allows.
    // Off, they draw at `lowest` (1: full size), as they do until this is called. Half
    // size at the lowest: a software rasteriser on two threads needs it at 720p when the
    // machine is busy, and the interface stays sharp over it.
    void set_dynamic_resolution(bool on, float lowest = 0.5f);
    bool dynamic_resolution() const { return dynamic_resolution_; }
    float view_scale() const { return view_scale_; }

    // [SECTION] Who is live.
    Camera* main_camera();
    // Call after tagging a camera that is already enabled while another is main.
    void invalidate_main_camera() { main_dirty_ = true; }
    Light* main_light() const;
    const std::vector<Camera*>& cameras() const { return cameras_; }

    // [SECTION] Screen capture: written at the end of this frame, alpha opaque; ".png"
    // writes PNG, anything else JPEG. The last request of a frame wins.
    void request_capture(const std::string& path);
    bool capture_pending() const { return capture_pending_; }
    int captures_written() const { return captures_written_; }
    // Reads back what render() drew this frame (false on the null device).
    bool capture_now(Image& out);

    void add_contributor(RenderContributor* c) { contributors_.push_back(c); }
    void remove_contributor(RenderContributor* c);

    const RenderFrame& last_frame() const { return frame_; }
    const RenderSystemStats& stats() const { return stats_; }

    // [SECTION] EngineModule.
    void begin_frame() override;   // the frame's work starts (dynamic resolution's clock)
    void animate() override;       // particles step on this frame's time
    void render() override;        // frame, visibility, draw
    void end_of_frame() override;  // capture, present
    void scene_unloading(int) override;
    void scene_loaded(int) override;

    const char* dump_name() const override { return "render"; }
    void dump(JsonWriter& w) override;

    // [SECTION] For the components (from their enable and disable steps).
    void add(Camera& c);
    void remove(Camera& c);
    void add(Light& l);
    void remove(Light& l);
    void add(ParticleSystem& p);
    void remove(ParticleSystem& p);
    void add(MeshRenderer& r);
    void remove(MeshRenderer& r);
    // Mesh, material or a flag changed while enabled: moves it to the right batch.
    void rebatch(MeshRenderer& r);

private:
    struct BatchKey {
        MeshHandle mesh;
        MaterialHandle material;
        int layer = 0;
        bool cast = true;
        bool receive = true;
        bool operator==(const BatchKey&) const = default;
    };
    struct Bucket {
        BatchKey key;
        std::vector<MeshRenderer*> members;
        std::vector<Mat4> models;
        std::vector<Color> tints;
    };
    struct Notice {
        MeshRenderer* renderer;
        GameObject* object;
        uint32_t generation;
        bool visible;
    };
    struct ViewInfo {
        Frustum frustum;
        uint32_t mask;
    };

    // Lists of live components; each remembers its index for O(1) removal.
    template <class T>
    static void list_add(std::vector<T*>& list, T& c);
    template <class T>
    static bool list_remove(std::vector<T*>& list, T& c);
    void adopt_live_components();
    BatchKey key_of(const MeshRenderer& r) const;
    void bucket_in(MeshRenderer& r);
    void bucket_out(MeshRenderer& r);
    void build_views();
    void build_light();
    void build_renderers();
    void build_particles();
    void dispatch_notices();
    static void notify(GameObject& obj, bool visible);

    std::unique_ptr<RenderDevice> device_;
    MaterialHandle default_material_;
    RenderSettings settings_;
    RenderFrame frame_;
    RenderSystemStats stats_;

    std::vector<Camera*> cameras_;
    std::vector<Light*> lights_;
    std::vector<ParticleSystem*> particles_;
    std::vector<Bucket> buckets_;
    std::vector<MeshRenderer*> moved_;  // renderers whose layer changed, rebatched next
    std::vector<Camera*> sorted_cameras_;
    std::vector<ViewInfo> view_info_;
    std::vector<Notice> notices_;
    std::vector<RenderContributor*> contributors_;
    int renderer_count_ = 0;
    uint64_t seq_ = 0;
    TagId main_tag_ = kUntagged;
    Camera* main_ = nullptr;
    bool main_dirty_ = true;

    bool shadows_on_ = true;
    bool soft_shadows_ = true;
    bool dynamic_resolution_ = false;
    ResolutionGovernor governor_;
    float view_scale_ = 1.0f;
    double frame_start_ = -1;  // seconds, steady clock
    int shadow_resolution_ = 1536;
    static inline uint64_t next_serial_ = 0;
    uint64_t serial_ = ++next_serial_;  // as sharp as 2048 where it matters, much cheaper on software GL

    std::string capture_path_;
    Image capture_image_;
    bool capture_pending_ = false;
    bool drawn_this_frame_ = false;
    int captures_written_ = 0;
    int last_captures_ = 0;
};

}  // namespace qv
