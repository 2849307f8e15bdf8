// SDL2 window + GL renderer. llvmpipe is fill-bound, so the frame is shaped to shade each
// pixel once: casters only in a shadow map fitted to the view, opaque groups front to
// back, the sky only where nothing was drawn, lighting per vertex (faces are flat).
// The window itself has no depth buffer and colour is kept as BGRA: with both, llvmpipe
// draws the last passes (the 3D views scaled onto the window, the interface's plain
// quads) on its span rasteriser, several times cheaper than its general one.
#include "platform/backend/sdl_gl/sdl_gl_device.h"

#include <SDL.h>
#if defined(__EMSCRIPTEN__)
#include <emscripten/html5.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/backend/sdl_gl/gl_api.h"
#include "platform/backend/sdl_gl/gl_shaders.h"
#include "platform/backend/sdl_gl/open_link.h"
#include "platform/render/camera_math.h"
#include "platform/render/overlay_cache.h"
#include "platform/render/shadow_cache.h"

namespace qv {

namespace {

struct Vertex {
    float pos[3];
    float nrm[3];
    uint8_t col[4];
    float uv[2];
};
static_assert(sizeof(Vertex) == 36);

struct GpuInstance {
    float rows[12];
    uint8_t tint[4];
};
static_assert(sizeof(GpuInstance) == 52);

struct GpuParticle {
    float center_size[4];
    uint8_t col[4];
};
static_assert(sizeof(GpuParticle) == 20);

struct OverlayVertex {
    float pos[2];
    float uv[2];
    uint8_t col[4];
    float local[2];
    float box[3];
};
static_assert(sizeof(OverlayVertex) == 40);

uint8_t to_u8(float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }
void pack(uint8_t out[4], Color c) {
    out[0] = to_u8(c.r);
    out[1] = to_u8(c.g);
    out[2] = to_u8(c.b);
    out[3] = to_u8(c.a);
}

struct MeshGL {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei index_count = 0;
    GLenum index_type = GL_UNSIGNED_SHORT;
    Aabb bounds;
    MeshHandle lod;
    float lod_distance2 = 0;
};

struct TextureGL {
    GLuint tex = 0;
    GLuint fbo = 0, depth_rb = 0;
    TextureDesc desc;
    uint32_t uploads = 0;  // the device's upload count when its pixels last changed
};

enum Uniform : int {
    kViewProj, kCamPos, kLightTex, kToLight, kLightColor, kAmbSky, kAmbEquator, kAmbGround,
    kBaseColor, kEmission, kVertexColor, kUv, kShadowMap, kTex, kShadow, kFog, kFogSquared,
    kLightVp, kInvViewProj, kTop, kHorizon, kBottom, kCamRight, kCamUp, kRound, kAdditive,
    kScreen, kSrc, kStep, kPoint, kUniformCount
};
const char* const kUniformNames[kUniformCount] = {
    "u_view_proj", "u_cam_pos", "u_light_tex", "u_to_light", "u_light_color", "u_amb_sky",
    "u_amb_equator", "u_amb_ground", "u_base_color", "u_emission", "u_vertex_color", "u_uv",
    "u_shadow_map", "u_tex", "u_shadow", "u_fog", "u_fog_squared", "u_light_vp",
    "u_inv_view_proj", "u_top", "u_horizon", "u_bottom", "u_cam_right", "u_cam_up", "u_round",
    "u_additive", "u_screen", "u_src", "u_step", "u_point"};

struct Program {
    GLuint id = 0;
    GLint loc[kUniformCount] = {};
    uint32_t view_stamp = 0;  // the view whose uniforms are loaded
};

// Lit program variants.
constexpr int kVarTextured = 1, kVarUnlit = 2, kVarShadowShift = 2;
int lit_variant(bool textured, bool unlit, int shadow) {
    return (textured ? kVarTextured : 0) | (unlit ? kVarUnlit : 0) | (shadow << kVarShadowShift);
}

struct DrawCmd {
    MeshGL* mesh;
    const MaterialDesc* mat;
    GLuint texture;
    uint32_t first;  // in instances
    uint32_t count;
    uint8_t variant;
};

struct ViewPass {
    int view;
    Mat4 view_proj;
    float view_proj_scale_y;  // the projection's y scale (sign flipped for texture targets)
    Vec3 eye, right, up;
    Rect px;            // pixels in its target, bottom-left origin
    GLuint fbo;
    int target_w, target_h;
    bool flip;          // drawing into a texture: rows top first
    bool shadows;
    uint32_t opaque_begin, opaque_end, transparent_begin, transparent_end;
};

void mat_rows(const Mat4& m, float out[12]) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) out[r * 4 + c] = m.at(r, c);
}

uint32_t float_key(float f) {
    if (!(f > 0)) return 0;
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

}  // namespace

// [SECTION] Renderer state.

struct SdlGlDevice::Impl {
    bool es = false;
    ResourceTable<MeshHandle, MeshGL> meshes;
    ResourceTable<TextureHandle, TextureGL> textures;
    ResourceTable<MaterialHandle, MaterialDesc> materials;

    Program lit[16];
    Program depth, sky, particle, overlay, overlay_plain, blur, copy, upscale;
    // Per-frame buffers in pairs, used in turn: on llvmpipe, writing a buffer that queued
    // drawing still reads waits for that drawing.
    GLuint instance_vbos[2] = {}, particle_vbos[2] = {}, particle_vao = 0;
    GLuint instance_vbo = 0, particle_vbo = 0;  // this frame's
    int ring = 0;
    GLuint overlay_vaos[2] = {}, overlay_vbos[2] = {}, overlay_ibo = 0, empty_vao = 0;
    size_t overlay_index_quads = 0;
    // The interface in a window-sized layer, drawn again where it changed (software
    // rasterisers only: a GPU blends it straight on for less).
    bool cache_overlay = false;
    OverlayCache overlay_cache;
    GLuint layer_tex = 0, layer_fbo = 0;
    int layer_w = 0, layer_h = 0;
    uint32_t frame_no = 0;
    uint32_t uploads = 0;
    std::vector<uint32_t> overlay_stamps;
    GLuint white_tex = 0;
    // The kept map of still casters and the one sampled: a copy of it plus what moves.
    // Two sampled maps in turn: a frame's map is written while the frame before's views
    // may still be reading theirs, which on llvmpipe would be a wait.
    GLuint static_tex = 0, static_fbo = 0, shadow_tex[2] = {}, shadow_fbo[2] = {};
    int shadow_next = 0;
    // A sampled map is the kept one plus the moving casters drawn on it; where GL copies
    // image to image, a map that holds the kept one but for its last movers gets back only
    // their rectangle (the copy runs on the CPU while llvmpipe's rasteriser waits).
    bool copy_image = false;
    // Soft shadow taps gathered where GL can gather compares: fewer filter steps on a
    // software rasteriser, the same picture.
    bool gather = false, can_gather = false;
    bool shadow_whole[2] = {};      // the kept map everywhere but its `moved` rectangle
    float shadow_moved[2][4] = {};  // light-space rectangle of its last moving casters
    float moving_rect[4] = {};      // this frame's moving casters
    int shadow_size = 0;
    ShadowCache shadow_cache;
    bool cache_shadows = true;
    std::vector<ShadowCaster> casters;
    std::vector<uint32_t> caster_inst;
    GLuint blur_scene_tex = 0, blur_scene_fbo = 0, blur_scene_depth = 0;
    // Window views are drawn here (at the window's size or smaller), then copied or
    // scaled up onto the window under the overlay. Sized for the whole window so that a
    // new scale is only a new viewport.
    // Two of them: on a software rasteriser a frame's views are drawn into one while the
    // other, the frame before's, goes onto the window (see render()).
    GLuint view_tex[2] = {}, view_fbo[2] = {}, view_depth[2] = {};
    GLint view_filter[2] = {GL_LINEAR, GL_LINEAR};
    int view_w = 0, view_h = 0;  // the view targets' size
    void ensure_view_targets(int w, int h);
    int cur = 0;                       // the target this frame's views go to
    int shown = 0;                     // the one last drawn, and its drawn size
    int shown_w = 0, shown_h = 0;
    bool shown_valid = false;
    bool pipelined = false;            // software rasteriser: views go on a frame late
    static constexpr uint32_t kFlushTriangles = 2500;  // measured: fewer waits more, more cost more
    uint32_t unflushed = 0;            // triangles of the views given since the last flush
    bool composed = true;              // the window holds the shown target's own frame
    const RenderFrame* last_frame = nullptr;
    void compose(int target, int w, int h, int fw, int fh, RenderStats& st);
    GLuint blur_tex[2] = {}, blur_fbo[2] = {};
    int blur_w = 0, blur_h = 0;
    uint32_t view_stamp = 0;
    float max_point_size = 64;

    // Per-frame scratch, capacity kept.
    RenderQueue queue;
    std::vector<int> order;
    std::vector<uint32_t> visible;
    std::vector<std::pair<uint64_t, uint32_t>> keys;
    struct Group {
        uint32_t begin, end;
        uint32_t depth;
    };
    std::vector<Group> groups;
    std::vector<GpuInstance> gpu_instances;
    std::vector<DrawCmd> cmds;
    std::vector<ViewPass> passes;
    std::vector<GpuParticle> gpu_particles;
    std::vector<uint32_t> particle_first;
    std::vector<OverlayVertex> overlay_verts;
    std::vector<Vertex> vertex_scratch;
    std::vector<uint16_t> index16_scratch;
    // Colour textures are stored BGRA where GL has it (not on ES), and coverage masks as
    // white with the mask in alpha: the span rasteriser reads only unswizzled BGRA.
    bool bgra = false;
    static constexpr GLenum kBgra = 0x80E1;  // GL_BGRA, which ES headers lack
    GLenum upload_format() const { return bgra ? kBgra : GL_RGBA; }
    std::vector<uint8_t> upload_scratch;
    // The bytes to hand GL for w x h texels of `format` given as RGBA or one mask byte each.
    const void* upload_pixels(TextureFormat format, const void* pixels, int w, int h) {
        if (!pixels) return nullptr;
        const auto* src = static_cast<const uint8_t*>(pixels);
        const size_t n = size_t(w) * size_t(h);
        if (format == TextureFormat::r8) {
            upload_scratch.resize(n * 4);
            for (size_t i = 0; i < n; ++i) {
                upload_scratch[i * 4 + 0] = upload_scratch[i * 4 + 1] = upload_scratch[i * 4 + 2] = 255;
                upload_scratch[i * 4 + 3] = src[i];
            }
            return upload_scratch.data();
        }
        if (!bgra) return pixels;
        upload_scratch.resize(n * 4);
        for (size_t i = 0; i < n; ++i) {
            upload_scratch[i * 4 + 0] = src[i * 4 + 2];
            upload_scratch[i * 4 + 1] = src[i * 4 + 1];
            upload_scratch[i * 4 + 2] = src[i * 4 + 0];
            upload_scratch[i * 4 + 3] = src[i * 4 + 3];
        }
        return upload_scratch.data();
    }
    // Unsized RGBA with BGRA bytes makes GL keep BGRA; ES wants a sized format.
    GLint color_internal_format() const { return bgra ? GL_RGBA : GL_RGBA8; }

    // Shadow of this frame.
    bool shadow_on = false;
    int shadow_mode = 0;
    Mat4 light_vp, light_tex;
    float shadow_texel = 0, normal_offset = 0;
    Vec3 shadow_lx, shadow_ly;
    float shadow_rect[4] = {};  // x0, y0, x1, y1 in light space
    float shadow_far = 0;       // receivers starting beyond this distance skip lookups
    int receives(const QueuedInstance& q, Vec3 eye) const;
    // The mesh to draw for an instance seen from `eye` (its coarse copy when far);
    // `slack` keeps the fine one that much further out.
    MeshHandle pick_mesh(const QueuedInstance& q, Vec3 eye, float slack = 0) const {
        MeshHandle h = q.mesh;
        for (int i = 0; i < 3; ++i) {
            const MeshGL* m = meshes.get(h);
            if (!m || !m->lod) break;
            Vec3 d = q.world.center() - eye;
            float reach = std::sqrt(m->lod_distance2) + slack;
            if (dot(d, d) <= reach * reach || !meshes.get(m->lod)) break;
            h = m->lod;
        }
        return h;
    }
    // Shadow draws: the still casters when the kept map is redrawn, then the moving ones.
    uint32_t static_begin = 0, static_end = 0, shadow_begin = 0, shadow_end = 0;
    bool shadow_redraw = false;
    GLuint shadow_sample_tex = 0;
    void add_caster_draws(Vec3 eye, float slack);
    void draw_casters(uint32_t begin, uint32_t end, RenderStats& st);

    // Pass timing: a wait for the GL at each pass's end.
    bool timing = false;
    double pass_ms[kPassCount] = {};
    std::chrono::steady_clock::time_point mark_time;
    void begin_timing() {
        if (!timing) return;
        glFinish();
        for (double& t : pass_ms) t = 0;
        mark_time = std::chrono::steady_clock::now();
    }
    void mark(int pass) {
        if (!timing) return;
        glFinish();
        auto now = std::chrono::steady_clock::now();
        pass_ms[pass] += std::chrono::duration<double, std::milli>(now - mark_time).count();
        mark_time = now;
    }

    std::string error;

    ~Impl();
    bool init(bool es_context);
    GLuint compile(GLenum type, const char* src, const char* defines);
    bool link(Program& p, const char* vs, const char* fs, const char* defines);
    Program& lit_program(int variant);

    void prepare_shadow(const RenderFrame& frame, const ViewDesc& view, float aspect);
    void build_view(const RenderFrame& frame, const ViewDesc& view, ViewPass& pass, float fog_far);
    void draw_shadow(RenderStats& st);
    void draw_view(const RenderFrame& frame, const ViewPass& pass, RenderStats& st);
    void draw_opaque_and_transparent(const RenderFrame& frame, const ViewPass& pass, RenderStats& st);
    void draw_particles(const RenderFrame& frame, const ViewPass& pass, RenderStats& st);
    void draw_overlay(const RenderFrame& frame, int fw, int fh, RenderStats& st);
    // The overlay's vertices, then `boxes` more quads for copying the layer.
    void upload_overlay(const RenderFrame& frame, const std::vector<OverlayCache::Box>& boxes);
    void draw_quads(const RenderFrame& frame, size_t begin, size_t end, const OverlayCache::Box* clip, int fw,
                    int fh, RenderStats& st);
    void overlay_state(int fw, int fh);
    // Draws what changed into the layer; false when the frame's interface is to be drawn
    // straight onto the window instead.
    bool prepare_layer(const RenderFrame& frame, int fw, int fh, RenderStats& st);
    void put_overlay(const RenderFrame& frame, bool layered, int fw, int fh, RenderStats& st);
    void ensure_shadow_map(int size);
    void ensure_blur(int w, int h);
    void color_target(GLuint tex, GLuint fbo, int w, int h);
    void bind_instances(const MeshGL& m, uint32_t first);
    void set_frame_uniforms(Program& p, const RenderFrame& frame, const ViewPass& pass);
    GLuint texture_id(TextureHandle h) const {
        const TextureGL* t = textures.get(h);
        return t ? t->tex : white_tex;
    }
};

SdlGlDevice::Impl::~Impl() {
    meshes.for_each([](MeshGL& m) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ibo);
    });
    textures.for_each([](TextureGL& t) {
        glDeleteTextures(1, &t.tex);
        if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
        if (t.depth_rb) glDeleteRenderbuffers(1, &t.depth_rb);
    });
    for (Program& p : lit)
        if (p.id) glDeleteProgram(p.id);
    for (Program* p : {&depth, &sky, &particle, &overlay, &overlay_plain, &blur, &copy, &upscale})
        if (p->id) glDeleteProgram(p->id);
    GLuint bufs[] = {instance_vbos[0], instance_vbos[1], particle_vbos[0], particle_vbos[1],
                     overlay_vbos[0], overlay_vbos[1], overlay_ibo};
    glDeleteBuffers(7, bufs);
    GLuint vaos[] = {particle_vao, overlay_vaos[0], overlay_vaos[1], empty_vao};
    glDeleteVertexArrays(4, vaos);
    GLuint texs[] = {white_tex, static_tex, shadow_tex[0], shadow_tex[1], blur_scene_tex, blur_tex[0], blur_tex[1],
                     layer_tex};
    glDeleteTextures(8, texs);
    GLuint fbos[] = {static_fbo, shadow_fbo[0], shadow_fbo[1], blur_scene_fbo, blur_fbo[0], blur_fbo[1], layer_fbo};
    glDeleteFramebuffers(7, fbos);
    if (blur_scene_depth) glDeleteRenderbuffers(1, &blur_scene_depth);
    if (view_fbo[0]) {
        glDeleteFramebuffers(2, view_fbo);
        glDeleteTextures(2, view_tex);
        glDeleteRenderbuffers(2, view_depth);
    }
}

GLuint SdlGlDevice::Impl::compile(GLenum type, const char* src, const char* defines) {
    const char* parts[4] = {es ? "#version 300 es\n" : "#version 330 core\n", defines,
                            gl_src::kPrelude, src};
    GLuint s = glCreateShader(type);
    glShaderSource(s, 4, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string("shader compile failed: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

bool SdlGlDevice::Impl::link(Program& p, const char* vs, const char* fs, const char* defines) {
    GLuint v = compile(GL_VERTEX_SHADER, vs, defines);
    GLuint f = v ? compile(GL_FRAGMENT_SHADER, fs, defines) : 0;
    if (!f) {
        if (v) glDeleteShader(v);
        return false;
    }
    p.id = glCreateProgram();
    glAttachShader(p.id, v);
    glAttachShader(p.id, f);
    glLinkProgram(p.id);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(p.id, sizeof log, nullptr, log);
        error = std::string("shader link failed: ") + log;
        glDeleteProgram(p.id);
        p.id = 0;
        return false;
    }
    for (int i = 0; i < kUniformCount; ++i) p.loc[i] = glGetUniformLocation(p.id, kUniformNames[i]);
    glUseProgram(p.id);
    if (p.loc[kShadowMap] >= 0) glUniform1i(p.loc[kShadowMap], 1);
    if (p.loc[kTex] >= 0) glUniform1i(p.loc[kTex], 0);
    if (p.loc[kSrc] >= 0) glUniform1i(p.loc[kSrc], 0);
    return true;
}

Program& SdlGlDevice::Impl::lit_program(int variant) {
    Program& p = lit[variant & 15];
    if (!p.id) {
        char defines[200];
        std::snprintf(defines, sizeof defines, "%s%s%s#define SHADOW %d\n",
                      gather ? "#extension GL_ARB_gpu_shader5 : enable\n#define GATHER 1\n" : "",
                      variant & kVarTextured ? "#define TEXTURED 1\n" : "",
                      variant & kVarUnlit ? "#define UNLIT 1\n" : "", variant >> kVarShadowShift);
        if (!link(p, gl_src::kLitVs, gl_src::kLitFs, defines))
            std::fprintf(stderr, "quorvel: %s\n", error.c_str());
    }
    return p;
}

bool SdlGlDevice::Impl::init(bool es_context) {
    es = es_context;
    bgra = !es;
#if !defined(__EMSCRIPTEN__)
    copy_image = !es && epoxy_has_gl_extension("GL_ARB_copy_image");
    can_gather = !es && epoxy_has_gl_extension("GL_ARB_gpu_shader5");
#endif
    gather = can_gather;
    // Build the common variants now so a first frame does not stall or fail late.
    for (int shadow = 0; shadow < 3; ++shadow)
        if (!lit_program(lit_variant(false, false, shadow)).id) return false;
    if (!link(depth, gl_src::kDepthVs, gl_src::kDepthFs, "") ||
        !link(sky, gl_src::kSkyVs, gl_src::kSkyFs, "") ||
        !link(particle, gl_src::kParticleVs, gl_src::kParticleFs, "") ||
        !link(overlay, gl_src::kOverlayVs, gl_src::kOverlayFs, "") ||
        !link(overlay_plain, gl_src::kOverlayVs, gl_src::kOverlayPlainFs, "") ||
        !link(blur, gl_src::kFullscreenVs, gl_src::kBlurFs, "") ||
        !link(copy, gl_src::kFullscreenVs, gl_src::kCopyFs, "") ||
        !link(upscale, gl_src::kUpscaleVs, gl_src::kUpscaleFs, ""))
        return false;

    glGenBuffers(2, instance_vbos);
    instance_vbo = instance_vbos[0];
    glGenVertexArrays(1, &empty_vao);

    glGenVertexArrays(1, &particle_vao);
    glGenBuffers(2, particle_vbos);
    particle_vbo = particle_vbos[0];
    glBindVertexArray(particle_vao);
    glBindBuffer(GL_ARRAY_BUFFER, particle_vbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(GpuParticle), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(GpuParticle), (void*)16);
    if (!es) glEnable(GL_PROGRAM_POINT_SIZE);
    GLfloat range[2] = {1, 64};
    glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, range);
    max_point_size = std::max(range[1], 1.0f);

    glGenVertexArrays(2, overlay_vaos);
    glGenBuffers(2, overlay_vbos);
    glGenBuffers(1, &overlay_ibo);
    for (int i = 0; i < 2; ++i) {
        glBindVertexArray(overlay_vaos[i]);
        glBindBuffer(GL_ARRAY_BUFFER, overlay_vbos[i]);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, overlay_ibo);
        const GLsizei os = sizeof(OverlayVertex);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, os, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, os, (void*)8);
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, os, (void*)16);
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, os, (void*)20);
        glEnableVertexAttribArray(4);
        glVertexAttribPointer(4, 3, GL_FLOAT, GL_FALSE, os, (void*)28);
    }
    glBindVertexArray(0);

    uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &white_tex);
    glBindTexture(GL_TEXTURE_2D, white_tex);
    glTexImage2D(GL_TEXTURE_2D, 0, color_internal_format(), 1, 1, 0, upload_format(), GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return true;
}

void SdlGlDevice::Impl::ensure_shadow_map(int size) {
    size = std::clamp(size, 256, 4096);
    if (size == shadow_size) return;
    if (!shadow_tex[0]) {
        glGenTextures(1, &static_tex);
        glGenFramebuffers(1, &static_fbo);
        glGenTextures(2, shadow_tex);
        glGenFramebuffers(2, shadow_fbo);
    }
    for (auto [tex, fbo] : {std::pair{static_tex, static_fbo}, std::pair{shadow_tex[0], shadow_fbo[0]},
                            std::pair{shadow_tex[1], shadow_fbo[1]}}) {
        glBindTexture(GL_TEXTURE_2D, tex);
        // 16-bit depth: half the bytes to clear and copy, and the fitted range keeps it precise.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, size, size, 0, GL_DEPTH_COMPONENT,
                     GL_UNSIGNED_SHORT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, tex, 0);
        GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
    }
    shadow_size = size;
    shadow_cache.invalidate();
    shadow_whole[0] = shadow_whole[1] = false;
}

// A linear, edge-clamped colour texture of w x h as the colour of `fbo`, left bound.
void SdlGlDevice::Impl::color_target(GLuint tex, GLuint fbo, int w, int h) {
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, color_internal_format(), w, h, 0, upload_format(), GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
}

void SdlGlDevice::Impl::ensure_view_targets(int w, int h) {
    if (w == view_w && h == view_h) return;
    if (!view_fbo[0]) {
        glGenTextures(2, view_tex);
        glGenFramebuffers(2, view_fbo);
        glGenRenderbuffers(2, view_depth);
    }
    for (int i = 0; i < 2; ++i) {
        color_target(view_tex[i], view_fbo[i], w, h);
        view_filter[i] = GL_LINEAR;
        glBindRenderbuffer(GL_RENDERBUFFER, view_depth[i]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, view_depth[i]);
    }
    view_w = w;
    view_h = h;
    shown_valid = false;
}

// A view target onto the whole window; `w` x `h` of it were drawn.
void SdlGlDevice::Impl::compose(int target, int w, int h, int fw, int fh, RenderStats& st) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, fw, fh);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(empty_vao);
    glUseProgram(upscale.id);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, view_tex[target]);
    // Texel for pixel when whole, filtered when scaled up.
    const GLint filter = w < fw || h < fh ? GL_LINEAR : GL_NEAREST;
    if (filter != view_filter[target]) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        view_filter[target] = filter;
    }
    // The window's end pixel centres land on the drawn part's end texel centres, so the
    // filter never reads beyond it.
    const float tw = float(view_w), th = float(view_h);
    const float kx = float(w - 1) / float(std::max(fw - 1, 1));
    const float ky = float(h - 1) / float(std::max(fh - 1, 1));
    glUniform4f(upscale.loc[kUv], (0.5f - 0.5f * kx) / tw, (0.5f - 0.5f * ky) / th,
                (0.5f + (float(fw) - 0.5f) * kx) / tw, (0.5f + (float(fh) - 0.5f) * ky) / th);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glEnable(GL_DEPTH_TEST);
    ++st.draw_calls;
    mark(kPassToWindow);
}

void SdlGlDevice::Impl::ensure_blur(int w, int h) {
    w = std::max(w, 2);
    h = std::max(h, 2);
    if (w == blur_w && h == blur_h) return;
    if (!blur_scene_tex) {
        glGenTextures(1, &blur_scene_tex);
        glGenFramebuffers(1, &blur_scene_fbo);
        glGenRenderbuffers(1, &blur_scene_depth);
        glGenTextures(2, blur_tex);
        glGenFramebuffers(2, blur_fbo);
    }
    color_target(blur_scene_tex, blur_scene_fbo, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, blur_scene_depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, blur_scene_depth);
    for (int i = 0; i < 2; ++i) color_target(blur_tex[i], blur_fbo[i], std::max(w / 2, 1), std::max(h / 2, 1));
    blur_w = w;
    blur_h = h;
}

void SdlGlDevice::Impl::bind_instances(const MeshGL& m, uint32_t first) {
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, instance_vbo);
    const size_t base = size_t(first) * sizeof(GpuInstance);
    for (int i = 0; i < 3; ++i)
        glVertexAttribPointer(GLuint(4 + i), 4, GL_FLOAT, GL_FALSE, sizeof(GpuInstance),
                              (void*)(base + size_t(i) * 16));
    glVertexAttribPointer(7, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(GpuInstance), (void*)(base + 48));
}

// [SECTION] Shadow map fitting.

// Fits the light's box around the part of the view's frustum (out to the shadow
// distance) that lies within the height range of the visible receivers, then gathers the
// casters inside it.
void SdlGlDevice::Impl::prepare_shadow(const RenderFrame& frame, const ViewDesc& view, float aspect) {
    shadow_on = false;
    const LightDesc& light = frame.light;
    shadow_mode = light.shadows == ShadowMode::hard ? 1 : 2;
    CameraDesc cam = view.camera;
    cam.far_plane = std::min(cam.far_plane, std::max(light.shadow_distance, cam.near_plane + 1.0f));
    Mat4 inv = view_projection(cam, aspect).inverse();
    Vec3 corner[8];
    for (int i = 0; i < 8; ++i)
        corner[i] = inv.transform_point({i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f});

    // Height range of receivers the view sees.
    float ymin = 1e30f, ymax = -1e30f;
    const auto& inst = queue.instances();
    for (uint32_t i : visible) {
        const QueuedInstance& q = inst[i];
        if (!q.receive_shadows) continue;
        ymin = std::min(ymin, q.world.min.y);
        ymax = std::max(ymax, q.world.max.y);
    }
    if (ymin > ymax) return;

    Vec3 L = normalize(light.direction);
    if (L == Vec3{}) return;
    Vec3 up = std::fabs(L.y) > 0.99f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    Vec3 lx = normalize(cross(up, L));
    Vec3 ly = cross(L, lx);
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    auto add = [&](Vec3 p) {
        float v[3] = {dot(lx, p), dot(ly, p), dot(L, p)};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], v[k]);
            hi[k] = std::max(hi[k], v[k]);
        }
    };
    // The frustum cut by the slab ymin <= y <= ymax: corners inside plus edge crossings.
    static const int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                      {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    int points = 0;
    for (const Vec3& c : corner)
        if (c.y >= ymin && c.y <= ymax) {
            add(c);
            ++points;
        }
    for (const auto& e : kEdges) {
        Vec3 a = corner[e[0]], b = corner[e[1]];
        for (float y : {ymin, ymax}) {
            if ((a.y - y) * (b.y - y) >= 0 || a.y == b.y) continue;
            float t = (y - a.y) / (b.y - a.y);
            add(a + (b - a) * t);
            ++points;
        }
    }
    if (points == 0) return;

    const int res = std::clamp(light.shadow_resolution, 256, 4096);
    Vec3 eye = view.camera.position;
    // Every opaque caster, in light space.
    casters.clear();
    caster_inst.clear();
    for (size_t i = 0; i < inst.size(); ++i) {
        const QueuedInstance& q = inst[i];
        if (!q.cast_shadows) continue;
        const MaterialDesc* m = materials.get(q.material);
        if (m && m->blend != BlendMode::opaque) continue;
        const MeshGL* mesh = meshes.get(q.mesh);
        if (!mesh) continue;
        Vec3 c = q.world.center(), e = q.world.extents();
        float cx = dot(lx, c), cy = dot(ly, c), cz = dot(L, c);
        float ex = std::fabs(lx.x) * e.x + std::fabs(lx.y) * e.y + std::fabs(lx.z) * e.z;
        float ey = std::fabs(ly.x) * e.x + std::fabs(ly.y) * e.y + std::fabs(ly.z) * e.z;
        float ez = std::fabs(L.x) * e.x + std::fabs(L.y) * e.y + std::fabs(L.z) * e.z;
        if (cz - ez > hi[2]) continue;  // beyond every receiver
        ShadowCaster sc;
        sc.key = ShadowCache::key_of(q.mesh.id, q.model);
        sc.rect[0] = cx - ex;
        sc.rect[1] = cy - ey;
        sc.rect[2] = cx + ex;
        sc.rect[3] = cy + ey;
        sc.near_z = cz - ez;
        sc.triangles = mesh->index_count / 3;
        casters.push_back(sc);
        caster_inst.push_back(uint32_t(i));
    }
    ShadowNeed need;
    need.rect[0] = lo[0];
    need.rect[1] = lo[1];
    need.rect[2] = hi[0];
    need.rect[3] = hi[1];
    need.z0 = lo[2];
    need.z1 = hi[2];
    Vec3 fwd = view.camera.rotation * Vec3::forward();
    need.forward[0] = dot(lx, fwd);
    need.forward[1] = dot(ly, fwd);
    // The kept map has room to move in, so it is larger by the margin for the same
    // texel size; without the cache it is fitted to the need each frame.
    int size = cache_shadows ? int(std::ceil(float(res) * ShadowCache::kMargin / 64.0f)) * 64 : res;
    ensure_shadow_map(size);
    if (!cache_shadows) shadow_cache.invalidate();
    shadow_redraw = shadow_cache.update(casters, need, L, shadow_size);
    ShadowFit fit = shadow_cache.fit();
    if (!cache_shadows) {
        // Fitted to the need alone, as tight as the map allows.
        float extent = std::ceil(std::max(hi[0] - lo[0], hi[1] - lo[1]) / 4.0f) * 4.0f;
        float texel = extent / float(shadow_size);
        fit.extent = extent;
        fit.x0 = std::floor(0.5f * (lo[0] + hi[0] - extent) / texel) * texel;
        fit.y0 = std::floor(0.5f * (lo[1] + hi[1] - extent) / texel) * texel;
    }
    float x0 = fit.x0, y0 = fit.y0, extent = fit.extent;
    float zmin = fit.zmin, zmax = fit.zmax;
    float depth = zmax - zmin;

    // World -> shadow map texture coordinates and depth in [0, 1].
    Mat4 t;
    for (float& v : t.m) v = 0;
    const Vec3 axes[3] = {lx, ly, L};
    const float origin[3] = {x0, y0, zmin};
    const float box[3] = {extent, extent, depth};
    for (int r = 0; r < 3; ++r) {
        t.at(r, 0) = axes[r].x / box[r];
        t.at(r, 1) = axes[r].y / box[r];
        t.at(r, 2) = axes[r].z / box[r];
        t.at(r, 3) = -origin[r] / box[r];
    }
    t.at(3, 3) = 1;
    light_tex = t;
    Mat4 to_clip;  // [0, 1] -> [-1, 1]
    for (int r = 0; r < 3; ++r) {
        to_clip.at(r, r) = 2;
        to_clip.at(r, 3) = -1;
    }
    light_vp = to_clip * t;
    shadow_lx = lx;
    shadow_ly = ly;
    shadow_rect[0] = x0;
    shadow_rect[1] = y0;
    shadow_rect[2] = x0 + extent;
    shadow_rect[3] = y0 + extent;
    shadow_far = std::max(light.shadow_distance, 1.0f);
    shadow_texel = 1.0f / float(shadow_size);
    normal_offset = extent / float(shadow_size) * 1.5f;

    // The kept map's casters choose their far copies as the view will be when it has
    // crossed the room the map leaves.
    const float slack = cache_shadows ? extent * (1.0f - 1.0f / ShadowCache::kMargin) : 0.0f;
    keys.clear();
    if (shadow_redraw)
        for (size_t k = 0; k < casters.size(); ++k)
            if (shadow_cache.in_map(k) || !cache_shadows) {
                const QueuedInstance& q = inst[caster_inst[k]];
                if (fit.overlaps(casters[k].rect))
                    keys.push_back({uint64_t(meshes.slot(pick_mesh(q, eye, slack))), caster_inst[k]});
            }
    static_begin = uint32_t(cmds.size());
    add_caster_draws(eye, slack);
    static_end = uint32_t(cmds.size());
    keys.clear();
    bool first = true;
    if (cache_shadows)
        for (size_t k = 0; k < casters.size(); ++k)
            if (!shadow_cache.in_map(k) && fit.overlaps(casters[k].rect)) {
                keys.push_back({uint64_t(meshes.slot(pick_mesh(inst[caster_inst[k]], eye))), caster_inst[k]});
                const float* r = casters[k].rect;
                if (first) std::memcpy(moving_rect, r, sizeof moving_rect);
                moving_rect[0] = std::min(moving_rect[0], r[0]);
                moving_rect[1] = std::min(moving_rect[1], r[1]);
                moving_rect[2] = std::max(moving_rect[2], r[2]);
                moving_rect[3] = std::max(moving_rect[3], r[3]);
                first = false;
            }
    if (shadow_redraw) shadow_whole[0] = shadow_whole[1] = false;
    shadow_begin = uint32_t(cmds.size());
    add_caster_draws(eye, 0);
    shadow_end = uint32_t(cmds.size());
    shadow_on = true;
}

// Draws of the casters in `keys` (mesh slot, instance), one per mesh.
void SdlGlDevice::Impl::add_caster_draws(Vec3 eye, float slack) {
    const auto& inst = queue.instances();
    std::sort(keys.begin(), keys.end());
    for (size_t k = 0; k < keys.size();) {
        size_t j = k;
        MeshGL* mesh = meshes.get(pick_mesh(inst[keys[k].second], eye, slack));
        DrawCmd cmd{mesh, nullptr, 0, uint32_t(gpu_instances.size()), 0, 0};
        while (j < keys.size() && keys[j].first == keys[k].first) {
            GpuInstance g;
            mat_rows(inst[keys[j].second].model, g.rows);
            std::memset(g.tint, 255, 4);
            gpu_instances.push_back(g);
            ++j;
        }
        cmd.count = uint32_t(j - k);
        if (mesh) cmds.push_back(cmd);
        k = j;
    }
}

// [SECTION] Per-view lists.

// Shadow lookups cost more than the rest of the pixel on llvmpipe, and a branch in the
// shader does not skip them, so parts beyond the shadow or outside the map draw with
// the variant that has none.
// Returns the shadow variant: 0 none, 1 one filtered tap, 2 four. Past a fifth of the
// shadow distance a texel is a pixel or two wide, which one filtered tap already blurs,
// so the wide filter is only paid for near the car.
int SdlGlDevice::Impl::receives(const QueuedInstance& q, Vec3 eye) const {
    if (!q.receive_shadows || !shadow_on) return 0;
    const Aabb& b = q.world;
    Vec3 d{std::max({b.min.x - eye.x, 0.0f, eye.x - b.max.x}), std::max({b.min.y - eye.y, 0.0f, eye.y - b.max.y}),
           std::max({b.min.z - eye.z, 0.0f, eye.z - b.max.z})};
    float d2 = dot(d, d);
    if (d2 > shadow_far * shadow_far) return 0;
    Vec3 c = b.center(), e = b.extents();
    float cx = dot(shadow_lx, c), cy = dot(shadow_ly, c);
    float ex = std::fabs(shadow_lx.x) * e.x + std::fabs(shadow_lx.y) * e.y + std::fabs(shadow_lx.z) * e.z;
    float ey = std::fabs(shadow_ly.x) * e.x + std::fabs(shadow_ly.y) * e.y + std::fabs(shadow_ly.z) * e.z;
    if (cx + ex < shadow_rect[0] || cx - ex > shadow_rect[2] || cy + ey < shadow_rect[1] || cy - ey > shadow_rect[3])
        return 0;
    float soft = shadow_far * 0.2f;
    return shadow_mode == 2 && d2 < soft * soft ? 2 : 1;
}

void SdlGlDevice::Impl::build_view(const RenderFrame& frame, const ViewDesc& view, ViewPass& pass,
                                   float fog_far) {
    const auto& inst = queue.instances();
    Vec3 fwd = view.camera.rotation * Vec3::forward();
    // Opaque: grouped by material and mesh, each group front to back, groups by their
    // nearest member, so that early depth tests reject what is covered.
    keys.clear();
    for (uint32_t i : visible) {
        const QueuedInstance& q = inst[i];
        const MaterialDesc* m = materials.get(q.material);
        if (!m || m->blend != BlendMode::opaque) continue;
        uint64_t depth = float_key(dot(q.world.center() - pass.eye, fwd)) >> 2;
        uint64_t key = (uint64_t(materials.slot(q.material) & 0xFFF) << 46) |
                       (uint64_t(meshes.slot(pick_mesh(q, pass.eye)) & 0x3FFF) << 32) |
                       (uint64_t(pass.shadows ? receives(q, pass.eye) : 0) << 30) | depth;
        keys.push_back({key, i});
    }
    std::sort(keys.begin(), keys.end());
    groups.clear();
    for (uint32_t k = 0; k < keys.size();) {
        uint32_t j = k;
        while (j < keys.size() && (keys[j].first >> 30) == (keys[k].first >> 30)) ++j;
        groups.push_back({k, j, uint32_t(keys[k].first & 0x3FFFFFFF)});
        k = j;
    }
    // Parts that cast nothing are mostly what the rest stands on (ground, roads, marks):
    // they go after the casters so what covers them wins the depth test first.
    for (Group& g : groups)
        if (!inst[keys[g.begin].second].cast_shadows) g.depth |= 0x80000000u;
    std::sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.depth < b.depth; });
    pass.opaque_begin = uint32_t(cmds.size());
    for (const Group& g : groups) {
        const QueuedInstance& q0 = inst[keys[g.begin].second];
        MeshGL* mesh = meshes.get(pick_mesh(q0, pass.eye));
        const MaterialDesc* mat = materials.get(q0.material);
        if (!mesh || !mat) continue;
        int recv = mat->unlit ? 0 : int(keys[g.begin].first >> 30 & 3);
        DrawCmd cmd{mesh, mat, texture_id(mat->texture), uint32_t(gpu_instances.size()),
                    g.end - g.begin, uint8_t(lit_variant(bool(mat->texture), mat->unlit, recv))};
        for (uint32_t k = g.begin; k < g.end; ++k) {
            const QueuedInstance& q = inst[keys[k].second];
            GpuInstance gi;
            mat_rows(q.model, gi.rows);
            pack(gi.tint, q.tint);
            gpu_instances.push_back(gi);
        }
        cmds.push_back(cmd);
    }
    pass.opaque_end = uint32_t(cmds.size());

    // Transparent: back to front, runs of one mesh and material share a draw.
    keys.clear();
    for (uint32_t i : visible) {
        const QueuedInstance& q = inst[i];
        const MaterialDesc* m = materials.get(q.material);
        if (!m || m->blend == BlendMode::opaque) continue;
        keys.push_back({~uint64_t(float_key(dot(q.world.center() - pass.eye, fwd))), i});
    }
    std::sort(keys.begin(), keys.end());
    pass.transparent_begin = uint32_t(cmds.size());
    for (size_t k = 0; k < keys.size();) {
        const QueuedInstance& q0 = inst[keys[k].second];
        MeshGL* mesh = meshes.get(q0.mesh);
        const MaterialDesc* mat = materials.get(q0.material);
        int recv = pass.shadows && !mat->unlit ? receives(q0, pass.eye) : 0;
        DrawCmd cmd{mesh, mat, texture_id(mat->texture), uint32_t(gpu_instances.size()), 0,
                    uint8_t(lit_variant(bool(mat->texture), mat->unlit, recv))};
        size_t j = k;
        while (j < keys.size() && inst[keys[j].second].mesh == q0.mesh &&
               inst[keys[j].second].material == q0.material &&
               (pass.shadows && !mat->unlit ? receives(inst[keys[j].second], pass.eye) : 0) == recv) {
            GpuInstance gi;
            mat_rows(inst[keys[j].second].model, gi.rows);
            pack(gi.tint, inst[keys[j].second].tint);
            gpu_instances.push_back(gi);
            ++j;
        }
        cmd.count = uint32_t(j - k);
        if (mesh) cmds.push_back(cmd);
        k = j;
    }
    pass.transparent_end = uint32_t(cmds.size());
    (void)frame;
    (void)fog_far;
}

// [SECTION] Drawing.

void SdlGlDevice::Impl::draw_casters(uint32_t begin, uint32_t end, RenderStats& st) {
    glViewport(0, 0, shadow_size, shadow_size);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    // Only faces turned away from the light go into the map: half the fill, and the
    // depth bias they give hides acne on the lit faces.
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 2.0f);
    glUseProgram(depth.id);
    glUniformMatrix4fv(depth.loc[kLightVp], 1, GL_FALSE, light_vp.m);
    for (uint32_t c = begin; c < end; ++c) {
        const DrawCmd& d = cmds[c];
        bind_instances(*d.mesh, d.first);
        glDrawElementsInstanced(GL_TRIANGLES, d.mesh->index_count, d.mesh->index_type, nullptr, GLsizei(d.count));
        ++st.shadow_draw_calls;
        st.shadow_casters_drawn += int(d.count);
        st.triangles += int64_t(d.mesh->index_count / 3) * d.count;
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
}

// The kept map when it is due, then a copy of it with the moving casters on top; a frame
// with nothing moving samples the kept map itself.
void SdlGlDevice::Impl::draw_shadow(RenderStats& st) {
    glDisable(GL_SCISSOR_TEST);  // clears and the copy heed it
    const int map = shadow_next;
    shadow_next ^= 1;
    if (!cache_shadows) {
        shadow_whole[map] = false;
        glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo[map]);
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
        draw_casters(static_begin, static_end, st);
        shadow_sample_tex = shadow_tex[map];
        return;
    }
    if (shadow_redraw) {
        glBindFramebuffer(GL_FRAMEBUFFER, static_fbo);
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
        draw_casters(static_begin, static_end, st);
    }
    if (shadow_begin == shadow_end) {
        shadow_sample_tex = static_tex;
        return;
    }
    // What of the map to take again from the kept one, in texels: all of it, or the
    // rectangle of the movers last drawn on it (two texels wider for rounding).
    int x0 = 0, y0 = 0, x1 = shadow_size, y1 = shadow_size;
    if (copy_image && shadow_whole[map]) {
        const float ext = shadow_rect[2] - shadow_rect[0], k = float(shadow_size) / ext;
        const float* m = shadow_moved[map];
        x0 = std::max(0, int(std::floor((m[0] - shadow_rect[0]) * k)) - 2);
        y0 = std::max(0, int(std::floor((m[1] - shadow_rect[1]) * k)) - 2);
        x1 = std::min(shadow_size, int(std::ceil((m[2] - shadow_rect[0]) * k)) + 2);
        y1 = std::min(shadow_size, int(std::ceil((m[3] - shadow_rect[1]) * k)) + 2);
    }
#if !defined(__EMSCRIPTEN__)
    if (copy_image) {
        if (x1 > x0 && y1 > y0)
            glCopyImageSubData(static_tex, GL_TEXTURE_2D, 0, x0, y0, 0, shadow_tex[map], GL_TEXTURE_2D, 0, x0, y0, 0,
                               x1 - x0, y1 - y0, 1);
    } else
#endif
    {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, shadow_fbo[map]);
        glBlitFramebuffer(0, 0, shadow_size, shadow_size, 0, 0, shadow_size, shadow_size, GL_DEPTH_BUFFER_BIT,
                          GL_NEAREST);
    }
    shadow_whole[map] = true;
    std::memcpy(shadow_moved[map], moving_rect, sizeof moving_rect);
    glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo[map]);
    draw_casters(shadow_begin, shadow_end, st);
    shadow_sample_tex = shadow_tex[map];
}

void SdlGlDevice::Impl::set_frame_uniforms(Program& p, const RenderFrame& frame, const ViewPass& pass) {
    if (p.view_stamp == view_stamp) return;
    p.view_stamp = view_stamp;
    const GLint* l = p.loc;
    glUniformMatrix4fv(l[kViewProj], 1, GL_FALSE, pass.view_proj.m);
    glUniform3f(l[kCamPos], pass.eye.x, pass.eye.y, pass.eye.z);
    const LightDesc& li = frame.light;
    Vec3 to_light = normalize(-li.direction);
    float li_on = li.enabled ? li.intensity : 0.0f;
    glUniform4f(l[kToLight], to_light.x, to_light.y, to_light.z, normal_offset);
    glUniform3f(l[kLightColor], li.color.r * li_on, li.color.g * li_on, li.color.b * li_on);
    const AmbientDesc& a = frame.ambient;
    glUniform3f(l[kAmbSky], a.sky.r * a.intensity, a.sky.g * a.intensity, a.sky.b * a.intensity);
    glUniform3f(l[kAmbEquator], a.equator.r * a.intensity, a.equator.g * a.intensity, a.equator.b * a.intensity);
    glUniform3f(l[kAmbGround], a.ground.r * a.intensity, a.ground.g * a.intensity, a.ground.b * a.intensity);
    glUniformMatrix4fv(l[kLightTex], 1, GL_FALSE, light_tex.m);
    const FogDesc& f = frame.fog;
    glUniform4f(l[kFog], f.color.r, f.color.g, f.color.b, f.enabled ? f.density : 0.0f);
    glUniform1f(l[kFogSquared], f.mode == FogMode::exponential_squared ? 1.0f : 0.0f);
    float dist = std::max(li.shadow_distance, 1.0f);
    float fade = dist * 0.2f;
    glUniform4f(l[kShadow], shadow_texel, std::clamp(li.shadow_strength, 0.0f, 1.0f), dist, 1.0f / fade);
}

void SdlGlDevice::Impl::draw_opaque_and_transparent(const RenderFrame& frame, const ViewPass& pass,
                                                     RenderStats& st) {
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadow_on ? shadow_sample_tex : white_tex);
    glActiveTexture(GL_TEXTURE0);
    auto run = [&](uint32_t begin, uint32_t end) {
        const MaterialDesc* last_mat = nullptr;
        int last_variant = -1;
        bool culling = true;
        glEnable(GL_CULL_FACE);
        for (uint32_t c = begin; c < end; ++c) {
            const DrawCmd& d = cmds[c];
            Program& p = lit_program(d.variant);
            if (!p.id) continue;
            if (d.variant != last_variant) {
                glUseProgram(p.id);
                set_frame_uniforms(p, frame, pass);
                last_variant = d.variant;
                last_mat = nullptr;
            }
            if (d.mat != last_mat) {
                const MaterialDesc& m = *d.mat;
                glUniform4f(p.loc[kBaseColor], m.base_color.r, m.base_color.g, m.base_color.b, m.base_color.a);
                glUniform3f(p.loc[kEmission], m.emission.r, m.emission.g, m.emission.b);
                glUniform1f(p.loc[kVertexColor], m.vertex_color ? 1.0f : 0.0f);
                glUniform4f(p.loc[kUv], m.texture_offset.x, m.texture_offset.y, m.texture_scale.x, m.texture_scale.y);
                const FogDesc& f = frame.fog;
                glUniform4f(p.loc[kFog], f.color.r, f.color.g, f.color.b, f.enabled && m.fog ? f.density : 0.0f);
                if (m.texture) glBindTexture(GL_TEXTURE_2D, d.texture);
                if (m.blend == BlendMode::additive) glBlendFunc(GL_SRC_ALPHA, GL_ONE);
                else glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                if (m.double_sided == culling) {
                    culling = !m.double_sided;
                    if (culling) glEnable(GL_CULL_FACE);
                    else glDisable(GL_CULL_FACE);
                }
                last_mat = d.mat;
            }
            bind_instances(*d.mesh, d.first);
            glDrawElementsInstanced(GL_TRIANGLES, d.mesh->index_count, d.mesh->index_type, nullptr, GLsizei(d.count));
            ++st.draw_calls;
            st.instances_drawn += int(d.count);
            st.triangles += int64_t(d.mesh->index_count / 3) * d.count;
            // llvmpipe rasterises what it has been given only at a flush: without one now
            // and then, its threads would wait for the whole view to be set up first.
            if (pipelined && (unflushed += d.mesh->index_count / 3 * d.count) >= kFlushTriangles) {
                glFlush();
                unflushed = 0;
            }
        }
    };
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    run(pass.opaque_begin, pass.opaque_end);
    mark(kPassOpaque);

    const ViewDesc& view = frame.views[size_t(pass.view)];
    if (view.clear == ClearMode::sky) {
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glUseProgram(sky.id);
        Mat4 inv = pass.view_proj.inverse();
        glUniformMatrix4fv(sky.loc[kInvViewProj], 1, GL_FALSE, inv.m);
        glUniform3f(sky.loc[kCamPos], pass.eye.x, pass.eye.y, pass.eye.z);
        glUniform3f(sky.loc[kTop], frame.sky.top.r, frame.sky.top.g, frame.sky.top.b);
        glUniform3f(sky.loc[kHorizon], frame.sky.horizon.r, frame.sky.horizon.g, frame.sky.horizon.b);
        glUniform3f(sky.loc[kBottom], frame.sky.bottom.r, frame.sky.bottom.g, frame.sky.bottom.b);
        glBindVertexArray(empty_vao);
        // Bottom rows of the grid that lie wholly 15 degrees or more below the horizon are
        // the bottom colour alone, which the clear has put there.
        constexpr int kCols = 4, kRows = 16;
        auto elevation = [&](float x, float y) {
            float p[4] = {x, y, 1, 1}, w[4];
            for (int r = 0; r < 4; ++r) w[r] = inv.at(r, 0) * p[0] + inv.at(r, 1) * p[1] + inv.at(r, 2) * p[2] + inv.at(r, 3);
            Vec3 d = Vec3{w[0] / w[3], w[1] / w[3], w[2] / w[3]} - pass.eye;
            float len = length(d);
            return len > 0 ? d.y / len : 0.0f;
        };
        int first_row = 0;
        while (first_row < kRows) {
            const float y0 = -1.0f + 2.0f * float(first_row) / kRows, y1 = y0 + 2.0f / kRows;
            bool below = true;
            for (float y : {y0, y1})
                for (int c = 0; c <= kCols && below; ++c)
                    below = elevation(-1.0f + 2.0f * float(c) / kCols, y) <= -0.25f;
            if (!below) break;
            ++first_row;
        }
        if (first_row < kRows) {
            glDrawArrays(GL_TRIANGLES, first_row * kCols * 6, (kRows - first_row) * kCols * 6);
            ++st.draw_calls;
        }
        glDepthFunc(GL_LESS);
    }
    mark(kPassSky);

    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    run(pass.transparent_begin, pass.transparent_end);
    glDepthMask(GL_TRUE);
}

void SdlGlDevice::Impl::draw_particles(const RenderFrame& frame, const ViewPass& pass, RenderStats& st) {
    if (frame.particles.empty()) return;
    const ViewDesc& view = frame.views[size_t(pass.view)];
    glUseProgram(particle.id);
    const GLint* l = particle.loc;
    glUniformMatrix4fv(l[kViewProj], 1, GL_FALSE, pass.view_proj.m);
    glUniform3f(l[kCamPos], pass.eye.x, pass.eye.y, pass.eye.z);
    // Pixels per world unit: half the viewport's height times the projection's y scale.
    float ppu = 0.5f * pass.px.h * std::fabs(pass.view_proj_scale_y);
    glUniform2f(l[kPoint], ppu, max_point_size);
    const FogDesc& f = frame.fog;
    glUniform4f(l[kFog], f.color.r, f.color.g, f.color.b, f.enabled ? f.density : 0.0f);
    glUniform1f(l[kFogSquared], f.mode == FogMode::exponential_squared ? 1.0f : 0.0f);
    glEnable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(particle_vao);
    glBindBuffer(GL_ARRAY_BUFFER, particle_vbo);
    // Consecutive batches that draw alike share one draw.
    for (size_t b = 0; b < frame.particles.size();) {
        const ParticleBatch& pb = frame.particles[b];
        size_t e = b + 1;
        while (e < frame.particles.size() && frame.particles[e].shape == pb.shape &&
               frame.particles[e].blend == pb.blend && frame.particles[e].texture == pb.texture &&
               frame.particles[e].layer_mask == pb.layer_mask)
            ++e;
        uint32_t first = particle_first[b];
        uint32_t n = (e < particle_first.size() ? particle_first[e] : uint32_t(gpu_particles.size())) - first;
        b = e;
        if (!n || !(pb.layer_mask & view.cull_mask)) continue;
        size_t base = size_t(first) * sizeof(GpuParticle);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(GpuParticle), (void*)base);
        glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(GpuParticle), (void*)(base + 16));
        bool additive = pb.blend == BlendMode::additive;
        glBlendFunc(GL_SRC_ALPHA, additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
        glUniform1f(l[kRound], pb.shape == ParticleShape::round_soft ? 1.0f : 0.0f);
        glUniform1f(l[kAdditive], additive ? 1.0f : 0.0f);
        glBindTexture(GL_TEXTURE_2D, texture_id(pb.texture));
        glDrawArrays(GL_POINTS, 0, GLsizei(n));
        ++st.draw_calls;
        st.particles_drawn += int(n);
    }
    glDepthMask(GL_TRUE);
}

void SdlGlDevice::Impl::draw_view(const RenderFrame& frame, const ViewPass& pass, RenderStats& st) {
    const ViewDesc& view = frame.views[size_t(pass.view)];
    ++view_stamp;
    int vx = int(std::lround(pass.px.x)), vy = int(std::lround(pass.px.y));
    int vw = std::max(1, int(std::lround(pass.px.w))), vh = std::max(1, int(std::lround(pass.px.h)));
    bool blurred = view.blur;
    if (blurred) {
        ensure_blur(vw, vh);
        glBindFramebuffer(GL_FRAMEBUFFER, blur_scene_fbo);
        glViewport(0, 0, vw, vh);
        glDisable(GL_SCISSOR_TEST);
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, pass.fbo);
        int y = pass.flip ? pass.target_h - vy - vh : vy;
        glViewport(vx, y, vw, vh);
        glScissor(vx, y, vw, vh);
        glEnable(GL_SCISSOR_TEST);
    }
    glFrontFace(pass.flip ? GL_CCW : GL_CW);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    GLbitfield clear = 0;
    if (view.clear == ClearMode::sky) {
        // The sky covers what nothing else does, but for its bottom rows (see the sky's
        // draw): those are one colour, cleared.
        glClearColor(frame.sky.bottom.r, frame.sky.bottom.g, frame.sky.bottom.b, 1.0f);
        clear = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
    } else if (view.clear == ClearMode::color) {
        glClearColor(view.clear_color.r, view.clear_color.g, view.clear_color.b, view.clear_color.a);
        clear = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
    } else if (view.clear == ClearMode::depth_only) {
        clear = GL_DEPTH_BUFFER_BIT;
    }
    if (blurred) clear |= GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
    if (clear) glClear(clear);
    mark(kPassViewSetup);

    draw_opaque_and_transparent(frame, pass, st);
    draw_particles(frame, pass, st);
    mark(kPassTransparent);

    if (blurred) {
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glBindVertexArray(empty_vao);
        glUseProgram(blur.id);
        int hw = std::max(vw / 2, 1), hh = std::max(vh / 2, 1);
        float spread = std::max(view.blur_radius, 0.5f) / 3.0f;
        glViewport(0, 0, hw, hh);
        glBindFramebuffer(GL_FRAMEBUFFER, blur_fbo[0]);
        glBindTexture(GL_TEXTURE_2D, blur_scene_tex);
        glUniform2f(blur.loc[kStep], spread / float(vw), 0.0f);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindFramebuffer(GL_FRAMEBUFFER, blur_fbo[1]);
        glBindTexture(GL_TEXTURE_2D, blur_tex[0]);
        glUniform2f(blur.loc[kStep], 0.0f, spread / float(vh));
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindFramebuffer(GL_FRAMEBUFFER, pass.fbo);
        int y = pass.flip ? pass.target_h - vy - vh : vy;
        glViewport(vx, y, vw, vh);
        glUseProgram(copy.id);
        glBindTexture(GL_TEXTURE_2D, blur_tex[1]);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        st.draw_calls += 3;
        glEnable(GL_DEPTH_TEST);
    }
    glDisable(GL_SCISSOR_TEST);
}

void SdlGlDevice::Impl::upload_overlay(const RenderFrame& frame, const std::vector<OverlayCache::Box>& boxes) {
    overlay_verts.clear();
    for (const OverlayQuad& q : frame.overlay) {
        float x0 = q.rect.x, y0 = q.rect.y, x1 = q.rect.x + q.rect.w, y1 = q.rect.y + q.rect.h;
        float u0 = q.uv.x, u1 = q.uv.x + q.uv.w, vt = q.uv.y, vb = q.uv.y + q.uv.h;
        float hw = std::fabs(q.rect.w) * 0.5f, hh = std::fabs(q.rect.h) * 0.5f;
        float r = std::clamp(q.corner_radius, 0.0f, std::min(hw, hh));
        uint8_t col[4];
        pack(col, q.color);
        float px[4][4] = {{x0, y0, u0, vb}, {x1, y0, u1, vb}, {x1, y1, u1, vt}, {x0, y1, u0, vt}};
        if (q.angle != 0) {
            // Turned about the centre; the corner rounding works in the quad's own axes.
            float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f, c = std::cos(q.angle), s = std::sin(q.angle);
            for (auto& p : px) {
                float dx = p[0] - cx, dy = p[1] - cy;
                p[0] = cx + c * dx - s * dy;
                p[1] = cy + s * dx + c * dy;
            }
        }
        const float lc[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
        for (int k = 0; k < 4; ++k) {
            OverlayVertex v;
            v.pos[0] = px[k][0];
            v.pos[1] = px[k][1];
            v.uv[0] = px[k][2];
            v.uv[1] = px[k][3];
            std::memcpy(v.col, col, 4);
            v.local[0] = lc[k][0];
            v.local[1] = lc[k][1];
            v.box[0] = hw;
            v.box[1] = hh;
            v.box[2] = r;
            overlay_verts.push_back(v);
        }
    }
    // The layer's copies: white quads reading the layer texel for pixel.
    for (const OverlayCache::Box& b : boxes) {
        const float x[2] = {float(b.x0), float(b.x1)}, y[2] = {float(b.y0), float(b.y1)};
        const int corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const auto& c : corner) {
            OverlayVertex v{};
            v.pos[0] = x[c[0]];
            v.pos[1] = y[c[1]];
            v.uv[0] = x[c[0]] / float(std::max(layer_w, 1));
            v.uv[1] = y[c[1]] / float(std::max(layer_h, 1));
            std::memset(v.col, 255, 4);
            overlay_verts.push_back(v);
        }
    }
    const size_t quads = overlay_verts.size() / 4;
    glBindVertexArray(overlay_vaos[ring]);
    if (quads > overlay_index_quads) {
        size_t n = std::max(quads, overlay_index_quads * 2);
        std::vector<uint32_t> idx(n * 6);  // only when the overlay grows
        for (size_t i = 0; i < n; ++i) {
            uint32_t b = uint32_t(i * 4);
            uint32_t q[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
            std::memcpy(&idx[i * 6], q, sizeof q);
        }
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * 4), idx.data(), GL_STATIC_DRAW);
        overlay_index_quads = n;
    }
    glBindBuffer(GL_ARRAY_BUFFER, overlay_vbos[ring]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(overlay_verts.size() * sizeof(OverlayVertex)),
                 overlay_verts.data(), GL_STREAM_DRAW);
}

void SdlGlDevice::Impl::overlay_state(int fw, int fh) {
    glViewport(0, 0, fw, fh);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(overlay_vaos[ring]);
}

// Quads [begin, end) of the uploaded overlay, each inside its scissor and `clip`.
void SdlGlDevice::Impl::draw_quads(const RenderFrame& frame, size_t begin, size_t end,
                                   const OverlayCache::Box* clip, int fw, int fh, RenderStats& st) {
    // Plain quads (most: glyphs, images, square panels) take a program the span
    // rasteriser runs; rounded corners need the distance test.
    auto rounded = [](const OverlayQuad& q) { return q.corner_radius > 0; };
    const Program* current = nullptr;
    for (size_t i = begin; i < end;) {
        const OverlayQuad& q = frame.overlay[i];
        const bool round = rounded(q);
        size_t j = i + 1;
        while (j < end && frame.overlay[j].texture == q.texture && frame.overlay[j].scissor == q.scissor &&
               rounded(frame.overlay[j]) == round)
            ++j;
        const Program* prog = round ? &overlay : &overlay_plain;
        if (prog != current) {
            glUseProgram(prog->id);
            glUniform2f(prog->loc[kScreen], float(fw), float(fh));
            current = prog;
        }
        int x0 = 0, y0 = 0, x1 = fw, y1 = fh;
        bool cut = false;
        if (q.scissor.w > 0 && q.scissor.h > 0) {
            x0 = int(q.scissor.x);
            y0 = int(q.scissor.y);
            x1 = x0 + int(q.scissor.w);
            y1 = y0 + int(q.scissor.h);
            cut = true;
        }
        if (clip) {
            x0 = std::max(x0, clip->x0);
            y0 = std::max(y0, clip->y0);
            x1 = std::min(x1, clip->x1);
            y1 = std::min(y1, clip->y1);
            cut = true;
        }
        if (cut) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0));
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        glBindTexture(GL_TEXTURE_2D, texture_id(q.texture));
        glDrawElements(GL_TRIANGLES, GLsizei((j - i) * 6), GL_UNSIGNED_INT, (void*)(i * 6 * 4));
        ++st.draw_calls;
        i = j;
    }
}

void SdlGlDevice::Impl::draw_overlay(const RenderFrame& frame, int fw, int fh, RenderStats& st) {
    if (frame.overlay.empty()) return;
    static const std::vector<OverlayCache::Box> kNoBoxes;
    upload_overlay(frame, kNoBoxes);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    overlay_state(fw, fh);
    draw_quads(frame, 0, frame.overlay.size(), nullptr, fw, fh, st);
    st.overlay_quads = int(frame.overlay.size());
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
}

bool SdlGlDevice::Impl::prepare_layer(const RenderFrame& frame, int fw, int fh, RenderStats& st) {
    if (!cache_overlay || frame.overlay.empty() || fw <= 0 || fh <= 0) return false;
    if (fw != layer_w || fh != layer_h) {
        if (!layer_fbo) {
            glGenTextures(1, &layer_tex);
            glGenFramebuffers(1, &layer_fbo);
        }
        color_target(layer_tex, layer_fbo, fw, fh);
        // Texel for pixel.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        layer_w = fw;
        layer_h = fh;
        overlay_cache.resize(fw, fh);
    }
    // What each quad's texture holds: a view's target changes every frame.
    overlay_stamps.clear();
    for (const OverlayQuad& q : frame.overlay) {
        const TextureGL* t = q.texture ? textures.get(q.texture) : nullptr;
        overlay_stamps.push_back(!t ? 0u : t->fbo ? frame_no : t->uploads);
    }
    if (!overlay_cache.update(frame.overlay, overlay_stamps)) return false;
    upload_overlay(frame, overlay_cache.shown());
    glBindFramebuffer(GL_FRAMEBUFFER, layer_fbo);
    overlay_state(fw, fh);
    const auto& list = overlay_cache.quad_list();
    for (const OverlayCache::Redraw& r : overlay_cache.redraws()) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(r.box.x0, r.box.y0, r.box.x1 - r.box.x0, r.box.y1 - r.box.y0);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        // Runs of neighbours in the frame's order draw together.
        for (uint32_t k = r.first; k < r.first + r.count;) {
            uint32_t e = k + 1;
            while (e < r.first + r.count && list[e] == list[e - 1] + 1) ++e;
            draw_quads(frame, list[k], size_t(list[e - 1]) + 1, &r.box, fw, fh, st);
            k = e;
        }
    }
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
    return true;
}

// This frame's interface onto the window: the layer where it shows, or every quad.
void SdlGlDevice::Impl::put_overlay(const RenderFrame& frame, bool layered, int fw, int fh, RenderStats& st) {
    if (!layered) {
        draw_overlay(frame, fw, fh, st);
        return;
    }
    const auto& boxes = overlay_cache.shown();
    if (!boxes.empty()) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        overlay_state(fw, fh);
        glDisable(GL_SCISSOR_TEST);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);  // the layer holds premultiplied colour
        glUseProgram(overlay_plain.id);
        glUniform2f(overlay_plain.loc[kScreen], float(fw), float(fh));
        glBindTexture(GL_TEXTURE_2D, layer_tex);
        const size_t first = frame.overlay.size();
        glDrawElements(GL_TRIANGLES, GLsizei(boxes.size() * 6), GL_UNSIGNED_INT, (void*)(first * 6 * 4));
        ++st.draw_calls;
        glEnable(GL_DEPTH_TEST);
    }
    st.overlay_quads = int(frame.overlay.size());
}

// [SECTION] SdlGlDevice.

SdlGlDevice::SdlGlDevice() : impl_(std::make_unique<Impl>()) {}

SdlGlDevice::~SdlGlDevice() {
    impl_.reset();
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::unique_ptr<SdlGlDevice> SdlGlDevice::create(const WindowDesc& desc, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return std::unique_ptr<SdlGlDevice>();
    };
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(std::string("SDL video: ") + SDL_GetError());
    std::unique_ptr<SdlGlDevice> d(new SdlGlDevice());
    Uint32 flags = SDL_WINDOW_OPENGL;
    if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (desc.high_dpi) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    if (desc.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    flags |= desc.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    std::string why;
    for (int attempt = 0; attempt < 2 && !d->context_; ++attempt) {
        bool es = (attempt == 0) == desc.prefer_es;
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        // Views draw into a target with its own depth; the window only takes copies.
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        d->window_ = SDL_CreateWindow(desc.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      desc.width, desc.height, flags);
        if (!d->window_) {
            why += std::string(es ? " ES 3.0 window: " : " GL 3.3 window: ") + SDL_GetError();
            continue;
        }
        d->context_ = SDL_GL_CreateContext(d->window_);
        if (!d->context_) {
            why += std::string(es ? " ES 3.0 context: " : " GL 3.3 context: ") + SDL_GetError();
            SDL_DestroyWindow(d->window_);
            d->window_ = nullptr;
            continue;
        }
        d->es_ = es;
    }
    if (!d->context_) return fail("no OpenGL 3.3 or ES 3.0 context:" + why);
    SDL_GL_MakeCurrent(d->window_, d->context_);
    d->set_vsync(desc.vsync);
    d->fullscreen_ = desc.fullscreen;
    const char* driver = SDL_GetCurrentVideoDriver();
    d->fixed_surface_ = driver && std::strcmp(driver, "offscreen") == 0;
    SDL_GL_GetDrawableSize(d->window_, &d->surface_w_, &d->surface_h_);
    d->refresh_size();
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    d->context_info_ = std::string(d->es_ ? "GLES 3.0" : "GL 3.3 core") + ", " + (renderer ? renderer : "?");
    if (!d->impl_->init(d->es_)) return fail(d->impl_->error);
    // A GPU keeps its own queue; a rasteriser on the CPU needs the frame laid out for it.
    const std::string r = renderer ? renderer : "";
    d->impl_->pipelined = r.find("llvmpipe") != std::string::npos || r.find("softpipe") != std::string::npos ||
                          r.find("SwiftShader") != std::string::npos;
    d->impl_->cache_overlay = d->impl_->pipelined;
    return d;
}

void SdlGlDevice::refresh_size() {
    SDL_GetWindowSize(window_, &window_w_, &window_h_);
#if defined(__EMSCRIPTEN__)
    // SDL reckons the drawable from the window and the pixel ratio; the canvas's own size
    // is what the page really has (fit_canvas may have capped it).
    if (emscripten_get_canvas_element_size("#canvas", &pixel_w_, &pixel_h_) == EMSCRIPTEN_RESULT_SUCCESS &&
        pixel_w_ > 0 && pixel_h_ > 0)
        return;
#endif
    SDL_GL_GetDrawableSize(window_, &pixel_w_, &pixel_h_);
    // There the drawable size reports the window's, not the surface's: drawing laid out
    // for it would be cut, and read back with rows that were never drawn.
    if (fixed_surface_ && (pixel_w_ != surface_w_ || pixel_h_ != surface_h_)) remake_fixed_surface();
}

void SdlGlDevice::remake_fixed_surface() {
    const Uint32 keep = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN | SDL_WINDOW_SHOWN |
                        SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP;
    const Uint32 flags = SDL_WINDOW_OPENGL | (SDL_GetWindowFlags(window_) & keep);
    SDL_Window* fresh = SDL_CreateWindow(SDL_GetWindowTitle(window_), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                         window_w_, window_h_, flags);
    if (!fresh) return;
    const int interval = SDL_GL_GetSwapInterval();
    if (SDL_GL_MakeCurrent(fresh, context_) != 0) {
        SDL_DestroyWindow(fresh);
        SDL_GL_MakeCurrent(window_, context_);
        return;
    }
    // The new window is current first, so destroying the old one keeps the context and
    // SDL's GL library loaded; every GL object lives on in the context.
    SDL_DestroyWindow(window_);
    window_ = fresh;
    SDL_GL_SetSwapInterval(interval);  // the swap interval belongs to the surface
    SDL_GetWindowSize(window_, &window_w_, &window_h_);
    SDL_GL_GetDrawableSize(window_, &pixel_w_, &pixel_h_);
    surface_w_ = pixel_w_;
    surface_h_ = pixel_h_;
}

MeshHandle SdlGlDevice::create_mesh(const MeshData& data) {
    MeshGL m;
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.vbo);
    glGenBuffers(1, &m.ibo);
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    const GLsizei s = sizeof(Vertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, s, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, s, (void*)12);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, s, (void*)24);
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, s, (void*)28);
    glBindBuffer(GL_ARRAY_BUFFER, impl_->instance_vbo);
    for (GLuint i = 4; i < 8; ++i) {
        glEnableVertexAttribArray(i);
        glVertexAttribDivisor(i, 1);
    }
    glBindVertexArray(0);
    MeshHandle h = impl_->meshes.add(m);
    update_mesh(h, data);
    return h;
}

void SdlGlDevice::update_mesh(MeshHandle mesh, const MeshData& data) {
    MeshGL* m = impl_->meshes.get(mesh);
    if (!m) return;
    auto& verts = impl_->vertex_scratch;
    verts.resize(data.positions.size());
    for (size_t i = 0; i < verts.size(); ++i) {
        Vertex& v = verts[i];
        Vec3 p = data.positions[i];
        Vec3 n = i < data.normals.size() ? data.normals[i] : Vec3{0, 1, 0};
        Color c = i < data.colors.size() ? data.colors[i] : Color{};
        Vec2 t = i < data.uvs.size() ? data.uvs[i] : Vec2{};
        v.pos[0] = p.x, v.pos[1] = p.y, v.pos[2] = p.z;
        v.nrm[0] = n.x, v.nrm[1] = n.y, v.nrm[2] = n.z;
        pack(v.col, c);
        v.uv[0] = t.x, v.uv[1] = t.y;
    }
    glBindVertexArray(m->vao);
    glBindBuffer(GL_ARRAY_BUFFER, m->vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(verts.size() * sizeof(Vertex)), verts.data(), GL_STATIC_DRAW);
    if (verts.size() <= 65535) {
        auto& idx = impl_->index16_scratch;
        idx.resize(data.indices.size());
        for (size_t i = 0; i < idx.size(); ++i) idx[i] = uint16_t(data.indices[i]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * 2), idx.data(), GL_STATIC_DRAW);
        m->index_type = GL_UNSIGNED_SHORT;
    } else {
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(data.indices.size() * 4), data.indices.data(), GL_STATIC_DRAW);
        m->index_type = GL_UNSIGNED_INT;
    }
    glBindVertexArray(0);
    m->index_count = GLsizei(data.indices.size());
    m->bounds = data.bounds();
}

void SdlGlDevice::destroy_mesh(MeshHandle mesh) {
    MeshGL m;
    if (!impl_->meshes.remove(mesh, &m)) return;
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ibo);
}

void SdlGlDevice::set_mesh_lod(MeshHandle mesh, MeshHandle coarse, float distance) {
    if (MeshGL* m = impl_->meshes.get(mesh)) {
        m->lod = distance > 0 ? coarse : MeshHandle{};
        m->lod_distance2 = distance * distance;
    }
}

Aabb SdlGlDevice::mesh_bounds(MeshHandle mesh) const {
    const MeshGL* m = impl_->meshes.get(mesh);
    return m ? m->bounds : Aabb{};
}

TextureHandle SdlGlDevice::create_texture(const TextureDesc& desc, const void* pixels) {
    if (desc.width <= 0 || desc.height <= 0) return {};
    TextureGL t;
    t.desc = desc;
    glGenTextures(1, &t.tex);
    glBindTexture(GL_TEXTURE_2D, t.tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    pixels = impl_->upload_pixels(desc.format, pixels, desc.width, desc.height);
    glTexImage2D(GL_TEXTURE_2D, 0, impl_->color_internal_format(), desc.width, desc.height, 0,
                 impl_->upload_format(), GL_UNSIGNED_BYTE, pixels);
    GLint filter = desc.filter == TextureFilter::nearest ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    GLint wrap = desc.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    if (desc.render_target) {
        glGenFramebuffers(1, &t.fbo);
        glGenRenderbuffers(1, &t.depth_rb);
        glBindRenderbuffer(GL_RENDERBUFFER, t.depth_rb);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, desc.width, desc.height);
        glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.tex, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth_rb);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            glDeleteFramebuffers(1, &t.fbo);
            glDeleteRenderbuffers(1, &t.depth_rb);
            t.fbo = t.depth_rb = 0;
            t.desc.render_target = false;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    t.uploads = ++impl_->uploads;
    return impl_->textures.add(t);
}

void SdlGlDevice::update_texture(TextureHandle tex, int x, int y, int w, int h, const void* pixels) {
    TextureGL* t = impl_->textures.get(tex);
    if (!t || !pixels || w <= 0 || h <= 0) return;
    x = std::clamp(x, 0, t->desc.width);
    y = std::clamp(y, 0, t->desc.height);
    w = std::min(w, t->desc.width - x);
    h = std::min(h, t->desc.height - y);
    if (w <= 0 || h <= 0) return;
    pixels = impl_->upload_pixels(t->desc.format, pixels, w, h);
    glBindTexture(GL_TEXTURE_2D, t->tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, impl_->upload_format(), GL_UNSIGNED_BYTE, pixels);
    t->uploads = ++impl_->uploads;
}

void SdlGlDevice::destroy_texture(TextureHandle tex) {
    TextureGL t;
    if (!impl_->textures.remove(tex, &t)) return;
    glDeleteTextures(1, &t.tex);
    if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
    if (t.depth_rb) glDeleteRenderbuffers(1, &t.depth_rb);
}

TextureDesc SdlGlDevice::texture_desc(TextureHandle tex) const {
    const TextureGL* t = impl_->textures.get(tex);
    return t ? t->desc : TextureDesc{};
}

MaterialHandle SdlGlDevice::create_material(const MaterialDesc& desc) { return impl_->materials.add(desc); }
void SdlGlDevice::update_material(MaterialHandle mat, const MaterialDesc& desc) {
    if (MaterialDesc* d = impl_->materials.get(mat)) *d = desc;
}
void SdlGlDevice::set_shadow_cache(bool on) {
    impl_->cache_shadows = on;
    impl_->shadow_cache.invalidate();
}

int64_t SdlGlDevice::shadow_map_redraws() const { return impl_->shadow_cache.redraws(); }

const char* SdlGlDevice::pass_name(int pass) {
    static const char* const kNames[kPassCount] = {"shadow", "view_setup", "opaque", "sky", "transparent",
                                                   "to_window", "overlay"};
    return pass >= 0 && pass < kPassCount ? kNames[pass] : "?";
}

void SdlGlDevice::set_pass_timing(bool on) { impl_->timing = on; }

void SdlGlDevice::set_late_views(bool on) { impl_->pipelined = on; }

bool SdlGlDevice::set_shadow_gather(bool on) {
    Impl& im = *impl_;
    on = on && im.can_gather;
    if (on != im.gather) {
        for (Program& p : im.lit)
            if (p.id) {
                glDeleteProgram(p.id);
                p = Program{};
            }
        im.gather = on;
    }
    return on;
}

void SdlGlDevice::set_overlay_layer(bool on) {
    impl_->cache_overlay = on;
    impl_->overlay_cache.invalidate();
}

bool SdlGlDevice::overlay_layer() const { return impl_->cache_overlay; }

bool SdlGlDevice::late_views() const { return impl_->pipelined; }

const double* SdlGlDevice::pass_ms() const { return impl_->pass_ms; }

void SdlGlDevice::destroy_material(MaterialHandle mat) { impl_->materials.remove(mat); }
const MaterialDesc* SdlGlDevice::material_desc(MaterialHandle mat) const { return impl_->materials.get(mat); }

void SdlGlDevice::render(const RenderFrame& frame) {
    auto t0 = std::chrono::steady_clock::now();
    Impl& im = *impl_;
    stats_ = {};
    ++im.frame_no;
    refresh_size();
    im.queue.build(frame, [&](MeshHandle m) {
        const MeshGL* g = im.meshes.get(m);
        return g ? g->bounds : Aabb{};
    });
    stats_.instances_submitted = im.queue.submitted();
    RenderQueue::view_order(frame, im.order);
    im.gpu_instances.clear();
    im.cmds.clear();
    im.passes.clear();
    im.shadow_on = false;
    float fog_far = fog_cull_distance(frame.fog);
    // Window views go to the view target, at a fraction of the window when asked for.
    float scale = std::clamp(frame.view_scale, 0.25f, 1.0f);
    if (scale >= 0.999f) scale = 1.0f;
    const bool to_target = !frame.views.empty() && pixel_w_ > 0 && pixel_h_ > 0;
    const int drawn_w = std::max(1, int(std::lround(float(pixel_w_) * scale)));
    const int drawn_h = std::max(1, int(std::lround(float(pixel_h_) * scale)));
    if (to_target) im.ensure_view_targets(pixel_w_, pixel_h_);
    stats_.view_scale = scale;

    // The view that fits the shadow map.
    int shadow_view = frame.shadow_view;
    if (shadow_view < 0 || shadow_view >= int(frame.views.size())) {
        shadow_view = -1;
        for (int v : im.order)
            if (!frame.views[size_t(v)].target && frame.views[size_t(v)].shadows) {
                shadow_view = v;
                break;
            }
    }
    auto make_pass = [&](int v) {
        const ViewDesc& view = frame.views[size_t(v)];
        ViewPass p{};
        p.view = v;
        p.target_w = drawn_w;
        p.target_h = drawn_h;
        p.fbo = im.view_fbo[im.cur];
        p.flip = false;
        if (view.target) {
            const TextureGL* t = im.textures.get(view.target);
            if (!t || !t->fbo) return false;
            p.fbo = t->fbo;
            p.target_w = t->desc.width;
            p.target_h = t->desc.height;
            p.flip = true;
        }
        p.px = viewport_pixels(view.viewport, p.target_w, p.target_h);
        if (p.px.w < 1 || p.px.h < 1) return false;
        float aspect = p.px.w / p.px.h;
        Mat4 proj = projection_matrix(view.camera, aspect);
        if (p.flip)
            for (int c = 0; c < 4; ++c) proj.m[c * 4 + 1] = -proj.m[c * 4 + 1];
        p.view_proj = proj * view_matrix(view.camera);
        p.view_proj_scale_y = proj.m[5];
        p.eye = view.camera.position;
        p.right = view.camera.rotation * Vec3::right();
        p.up = view.camera.rotation * Vec3::up();
        p.shadows = view.shadows;
        Frustum f = Frustum::from_matrix(p.view_proj);
        im.queue.cull(f, view.cull_mask, p.eye, fog_far, im.visible);
        if (v == shadow_view && frame.light.enabled && frame.light.shadows != ShadowMode::none)
            im.prepare_shadow(frame, view, aspect);
        im.passes.push_back(p);
        return true;
    };
    // Shadow view first so every view can receive its shadow, then the rest in order.
    if (shadow_view >= 0 && make_pass(shadow_view)) im.build_view(frame, frame.views[size_t(shadow_view)], im.passes.back(), fog_far);
    for (int v : im.order) {
        if (v == shadow_view) continue;
        if (make_pass(v)) im.build_view(frame, frame.views[size_t(v)], im.passes.back(), fog_far);
    }
    // Back into depth order (the shadow view was built first); insertion keeps ties in
    // submission order without std::stable_sort's buffer.
    for (size_t i = 1; i < im.passes.size(); ++i)
        for (size_t j = i; j > 0 && frame.views[size_t(im.passes[j - 1].view)].depth > frame.views[size_t(im.passes[j].view)].depth; --j)
            std::swap(im.passes[j - 1], im.passes[j]);

    // One upload of every instance of the frame.
    im.ring ^= 1;
    im.instance_vbo = im.instance_vbos[im.ring];
    im.particle_vbo = im.particle_vbos[im.ring];
    glBindBuffer(GL_ARRAY_BUFFER, im.instance_vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(im.gpu_instances.size() * sizeof(GpuInstance)),
                 im.gpu_instances.empty() ? nullptr : im.gpu_instances.data(), GL_STREAM_DRAW);
    im.gpu_particles.clear();
    im.particle_first.clear();
    for (const ParticleBatch& pb : frame.particles) {
        im.particle_first.push_back(uint32_t(im.gpu_particles.size()));
        for (const Particle& p : pb.particles) {
            GpuParticle g;
            g.center_size[0] = p.position.x;
            g.center_size[1] = p.position.y;
            g.center_size[2] = p.position.z;
            g.center_size[3] = p.size;
            pack(g.col, p.color);
            im.gpu_particles.push_back(g);
        }
    }
    if (!im.gpu_particles.empty()) {
        glBindBuffer(GL_ARRAY_BUFFER, im.particle_vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(im.gpu_particles.size() * sizeof(GpuParticle)),
                     im.gpu_particles.data(), GL_STREAM_DRAW);
    }

    // llvmpipe waits for all drawing queued so far whenever a texture still being drawn
    // is read, so a frame drawn in order (shadow map, views, then the views onto the
    // window) leaves the rasteriser idle while the views are submitted and the game
    // idle while they are drawn. There the views go onto the window a frame late
    // instead: after the shadow map, one wait; then the frame before's views and this
    // frame's interface onto the window, drawn while this frame's views are submitted
    // into the other target. The interface stays on time; the 3D trails it by a frame.
    const bool late = im.pipelined && !im.timing && to_target && im.shown_valid;
    im.begin_timing();
    if (im.shadow_on) im.draw_shadow(stats_);
    im.mark(kPassShadow);
    // What changed of the interface goes into its layer before the wait, so that copying
    // the layer onto the window does not wait for it.
    const bool layered = im.prepare_layer(frame, pixel_w_, pixel_h_, stats_);
    im.mark(kPassOverlay);
    if (late) {
        glFinish();
        im.compose(im.shown, im.shown_w, im.shown_h, pixel_w_, pixel_h_, stats_);
        im.put_overlay(frame, layered, pixel_w_, pixel_h_, stats_);
        glFlush();
        for (const ViewPass& p : im.passes) im.draw_view(frame, p, stats_);
        glFlush();
    } else {
        for (const ViewPass& p : im.passes) im.draw_view(frame, p, stats_);
        if (to_target) {
            im.compose(im.cur, drawn_w, drawn_h, pixel_w_, pixel_h_, stats_);
        } else {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glViewport(0, 0, pixel_w_, pixel_h_);
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        im.put_overlay(frame, layered, pixel_w_, pixel_h_, stats_);
    }
    im.mark(kPassOverlay);
    im.composed = !late;
    im.last_frame = &frame;
    im.shown_valid = to_target;
    if (to_target) {
        im.shown = im.cur;
        im.shown_w = drawn_w;
        im.shown_h = drawn_h;
        im.cur ^= 1;
    }
    glBindVertexArray(0);
    stats_.views = int(im.passes.size());
    stats_.cpu_submit_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

bool SdlGlDevice::capture(Image& out) {
    if (pixel_w_ <= 0 || pixel_h_ <= 0) return false;
    Impl& im = *impl_;
    if (!im.composed && im.shown_valid && im.last_frame) {
        // The window shows the frame before's views: a picture gets this frame's own.
        RenderStats st;
        im.compose(im.shown, im.shown_w, im.shown_h, pixel_w_, pixel_h_, st);
        im.draw_overlay(*im.last_frame, pixel_w_, pixel_h_, st);
        glBindVertexArray(0);
        im.composed = true;
    }
    out.resize(pixel_w_, pixel_h_);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, pixel_w_, pixel_h_, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
    // GL rows run bottom up; offscreen contexts may leave alpha at 0.
    const size_t row = size_t(pixel_w_) * 4;
    std::vector<uint8_t> tmp(row);
    for (int y = 0; y < pixel_h_ / 2; ++y) {
        uint8_t* a = &out.rgba[size_t(y) * row];
        uint8_t* b = &out.rgba[size_t(pixel_h_ - 1 - y) * row];
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
    for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
    return glGetError() == GL_NO_ERROR;
}

void SdlGlDevice::present() {
    // With vsync the swap waits for the display: finish the drawing first so that the
    // wait alone is reported, and dynamic resolution does not read it as slow drawing.
    // Not on a rasteriser on the CPU: there the frame's views are still being drawn while
    // the next frame is made (and no display paces it), so a finish here would undo that;
    // all of the frame counts as busy instead.
    bool vsync = SDL_GL_GetSwapInterval() != 0 && !impl_->pipelined;
    if (vsync) glFinish();
    auto t0 = std::chrono::steady_clock::now();
    SDL_GL_SwapWindow(window_);
    // A pbuffer's swap (SDL's offscreen driver) does nothing, not even a flush: without
    // one the last drawing would wait for the next frame's first pass to start.
    glFlush();
    stats_.present_wait_ms =
        vsync ? std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() : 0.0;
}

void SdlGlDevice::fit_canvas() {
#if defined(__EMSCRIPTEN__)
    double css_w = 0, css_h = 0;
    if (emscripten_get_element_css_size("#canvas", &css_w, &css_h) != EMSCRIPTEN_RESULT_SUCCESS || css_w < 1 ||
        css_h < 1)
        return;
    const double ratio = emscripten_get_device_pixel_ratio();
    const double full_w = css_w * ratio, full_h = css_h * ratio;
    double k = 1.0;
    if (cap_long_ > 0 && cap_short_ > 0)
        k = std::min({1.0, cap_long_ / std::max(full_w, full_h), cap_short_ / std::min(full_w, full_h)});
    emscripten_set_canvas_element_size("#canvas", std::max(1, int(full_w * k + 0.5)), std::max(1, int(full_h * k + 0.5)));
#endif
    refresh_size();
}

void SdlGlDevice::set_resolution(int w, int h, bool fs) {
#if defined(__EMSCRIPTEN__)
    // The page decides the shape; full screen needs the player's gesture, so it stays off.
    (void)fs;
    cap_long_ = std::max(w, h);
    cap_short_ = std::min(w, h);
    fit_canvas();
#else
    if (w > 0 && h > 0) {
        if (fs) {
            SDL_DisplayMode want{SDL_PIXELFORMAT_UNKNOWN, w, h, 0, nullptr}, got;
            int display = SDL_GetWindowDisplayIndex(window_);
            if (SDL_GetClosestDisplayMode(display < 0 ? 0 : display, &want, &got))
                SDL_SetWindowDisplayMode(window_, &got);
        }
        SDL_SetWindowSize(window_, w, h);
    }
    SDL_SetWindowFullscreen(window_, fs ? SDL_WINDOW_FULLSCREEN : 0);
    fullscreen_ = fs;
    refresh_size();
#endif
}

void SdlGlDevice::toggle_fullscreen() {
    fullscreen_ = !fullscreen_;
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    refresh_size();
}

void SdlGlDevice::set_vsync(bool on) {
    // Adaptive first where asked for sync; some drivers (offscreen) refuse both.
    if (on && SDL_GL_SetSwapInterval(-1) == 0) return;
    SDL_GL_SetSwapInterval(on ? 1 : 0);
}

int SdlGlDevice::system_memory_mb() const { return SDL_GetSystemRAM(); }

bool SdlGlDevice::open_url(const std::string& url) { return open_link_outside(url); }

bool SdlGlDevice::handle_window_event(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
            quit_requested_ = true;
            return true;
        case SDL_WINDOWEVENT:
            if (e.window.windowID != SDL_GetWindowID(window_)) return true;  // a window remade since
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) {
#if defined(__EMSCRIPTEN__)
                fit_canvas();  // SDL has just sized the canvas to the whole page again
#else
                refresh_size();
#endif
            }
            else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
                focused_ = true;
            else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                focused_ = false;
            return true;
        case SDL_KEYDOWN:
            if (!e.key.repeat && (e.key.keysym.sym == SDLK_F11 ||
                                  (e.key.keysym.sym == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT)))) {
                toggle_fullscreen();  // the key still reaches input
            }
            return false;
        default:
            return false;
    }
}

void SdlGlDevice::pump_events() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle_window_event(e);
}

}  // namespace qv
