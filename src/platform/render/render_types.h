// What the scene side hands the drawing backend: resource descriptions and one frame's lists.
// Plain data only; nothing here knows GL. Screen coordinates are pixels from the bottom left,
// as Input reports the pointer; images keep their top row first.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/core/math.h"

namespace qv {

// [SECTION] Handles. Zero is "none"; a destroyed handle's slot is reused with a new generation.

template <class Tag>
struct RenderHandle {
    uint32_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const RenderHandle&) const = default;
};
using MeshHandle = RenderHandle<struct MeshTag>;
using TextureHandle = RenderHandle<struct TextureTag>;
using MaterialHandle = RenderHandle<struct MaterialTag>;

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
};

struct Aabb {
    Vec3 min{1e30f, 1e30f, 1e30f};
    Vec3 max{-1e30f, -1e30f, -1e30f};
    bool valid() const { return min.x <= max.x && min.y <= max.y && min.z <= max.z; }
    Vec3 center() const { return (min + max) * 0.5f; }
    Vec3 extents() const { return (max - min) * 0.5f; }
    void expand(Vec3 p) {
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
    }
    void expand(const Aabb& b) {
        if (b.valid()) {
            expand(b.min);
            expand(b.max);
        }
    }
};

// [SECTION] Resources.

// An indexed triangle list, counter-clockwise front faces. Flat shading comes from the
// kit emitting separate vertices per face, so normals are face normals.
struct MeshData {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<Color> colors;  // empty: white
    std::vector<Vec2> uvs;      // empty: none
    std::vector<uint32_t> indices;

    Aabb bounds() const {
        Aabb b;
        for (Vec3 p : positions) b.expand(p);
        return b;
    }
    size_t triangle_count() const { return indices.size() / 3; }
    void clear() {
        positions.clear();
        normals.clear();
        colors.clear();
        uvs.clear();
        indices.clear();
    }
};

enum class TextureFormat : uint8_t {
    rgba8,
    r8,  // coverage masks (glyphs): sampled as white with alpha = red
};
enum class TextureFilter : uint8_t { linear, nearest };

struct TextureDesc {
    int width = 0, height = 0;
    TextureFormat format = TextureFormat::rgba8;
    TextureFilter filter = TextureFilter::linear;
    bool repeat = false;
    bool render_target = false;  // a view may draw into it (picture in picture)
};

enum class BlendMode : uint8_t { opaque, transparent, additive };

struct MaterialDesc {
    Color base_color{1, 1, 1, 1};
    bool vertex_color = true;  // multiply base colour by the mesh's vertex colours
    Color emission{0, 0, 0, 1};  // rgb added after lighting (car lights); alpha unused
    TextureHandle texture;
    Vec2 texture_offset{0, 0};
    Vec2 texture_scale{1, 1};
    BlendMode blend = BlendMode::opaque;
    bool unlit = false;  // no light, shadow or ambient: base colour as is (screens, sky props)
    bool double_sided = false;
    bool fog = true;
};

// [SECTION] Views.

enum class Projection : uint8_t { perspective, orthographic };
enum class ClearMode : uint8_t { sky, color, depth_only, none };

// A camera looks along its rotation's +z with +y up, as scene objects face.
struct CameraDesc {
    Projection projection = Projection::perspective;
    float fov_y = 60.0f;       // degrees, perspective
    float ortho_size = 5.0f;   // half the view's height in world units, orthographic
    float near_plane = 0.3f;
    float far_plane = 1000.0f;
    Vec3 position{};
    Quat rotation{};
};

struct ViewDesc {
    CameraDesc camera;
    Rect viewport{0, 0, 1, 1};  // fractions of the target, from the bottom left
    int depth = 0;              // lower draws first
    ClearMode clear = ClearMode::sky;
    Color clear_color{0, 0, 0, 1};
    TextureHandle target;        // none: the window
    bool blur = false;           // two-pass gaussian over the finished view
    float blur_radius = 6.0f;    // in pixels of the view
    uint32_t cull_mask = ~0u;    // draws items whose layer_mask shares a bit
    bool shadows = true;         // receive the main light's shadow
};

// [SECTION] Lighting and atmosphere.

enum class ShadowMode : uint8_t { none, hard, soft };

struct LightDesc {
    bool enabled = true;
    Vec3 direction{0.45f, -0.8f, 0.4f};  // the way the light travels
    Color color = Color::hex(0xFFF4E0);
    float intensity = 1.0f;
    ShadowMode shadows = ShadowMode::soft;
    float shadow_strength = 0.55f;    // 0: no darkening, 1: only ambient in shadow
    float shadow_distance = 90.0f;    // from the camera; shadows fade out before it
    int shadow_resolution = 1536;  // texels across the map fitted to the view
};

// Hemisphere ambient: sky from above, equator at the sides, ground bounce from below.
struct AmbientDesc {
    Color sky = Color::hex(0x9CC9EE);
    Color equator = Color::hex(0x8FA6B8);
    Color ground = Color::hex(0x6E8A5A);
    float intensity = 0.55f;
};

enum class FogMode : uint8_t { exponential, exponential_squared };

struct FogDesc {
    bool enabled = true;
    Color color = Color::hex(0xCDEBFF);
    float density = 0.006f;
    FogMode mode = FogMode::exponential_squared;
};

// The gradient behind everything for views that clear to sky.
struct SkyDesc {
    Color top = Color::hex(0x6EC6FF);
    Color horizon = Color::hex(0xCDEBFF);
    Color bottom = Color::hex(0xCDEBFF);
};

// [SECTION] Things to draw.

struct DrawItem {
    MeshHandle mesh;
    MaterialHandle material;
    Mat4 model;
    Color tint{1, 1, 1, 1};
    uint32_t layer_mask = 1;
    bool cast_shadows = true;
    bool receive_shadows = true;
};

// Many copies of one mesh. The spans point into the caller's memory and must live until
// render() returns; tints is empty or as long as models.
struct InstanceBatch {
    MeshHandle mesh;
    MaterialHandle material;
    std::span<const Mat4> models;
    std::span<const Color> tints;
    uint32_t layer_mask = 1;
    bool cast_shadows = true;
    bool receive_shadows = true;
};

struct Particle {
    Vec3 position;
    float size = 0.2f;  // world units across
    Color color{1, 1, 1, 1};
};

enum class ParticleShape : uint8_t { round_soft, square };

// Camera-facing sprites, unlit but fogged. Positions are in world space.
struct ParticleBatch {
    std::span<const Particle> particles;
    ParticleShape shape = ParticleShape::round_soft;
    BlendMode blend = BlendMode::transparent;  // transparent or additive
    TextureHandle texture;                     // optional, multiplies the shape
    uint32_t layer_mask = 1;
};

// A 2D rectangle drawn over the views, alpha-blended, in window pixels from the bottom left.
// uv.y is the image row at the rectangle's top edge, so pictures stand upright.
struct OverlayQuad {
    Rect rect;
    Color color{1, 1, 1, 1};
    TextureHandle texture;       // none: plain colour
    Rect uv{0, 0, 1, 1};
    float corner_radius = 0;     // pixels, anti-aliased
    Rect scissor;                // w or h <= 0: none
    float angle = 0;             // radians, anticlockwise about the rect's centre
};

// One frame. clear() empties the lists but keeps their capacity, so a steady frame does
// not allocate.
struct RenderFrame {
    std::vector<ViewDesc> views;
    LightDesc light;
    AmbientDesc ambient;
    FogDesc fog;
    SkyDesc sky;
    int shadow_view = -1;  // index into views fitting the shadow map; -1: lowest-depth window view
    // Views drawing to the window draw this fraction of its width and height, scaled up
    // under the overlay (which stays sharp); devices that cannot scale ignore it.
    float view_scale = 1.0f;
    std::vector<DrawItem> items;
    std::vector<InstanceBatch> batches;
    std::vector<ParticleBatch> particles;
    std::vector<OverlayQuad> overlay;

    void clear() {
        views.clear();
        items.clear();
        batches.clear();
        particles.clear();
        overlay.clear();
        shadow_view = -1;
    }
};

struct RenderStats {
    int views = 0;
    int draw_calls = 0;
    int shadow_draw_calls = 0;
    int instances_submitted = 0;  // items plus batch instances
    int instances_drawn = 0;      // after culling, summed over views
    int shadow_casters_drawn = 0;
    int particles_drawn = 0;
    int overlay_quads = 0;
    int64_t triangles = 0;
    double cpu_submit_ms = 0;  // time in render(), CPU side
    float view_scale = 1.0f;  // what the window views were drawn at
    double present_wait_ms = 0;  // of the last present(), spent waiting for the display's refresh
};

}  // namespace qv
