// Shader sources. Flat faces make lighting constant per face, so it is done per vertex;
// the fragment stage only does what varies per pixel: shadow lookups, fog, textures.
#include "platform/backend/sdl_gl/gl_shaders.h"

namespace qv::gl_src {

// compile() joins four strings: the version line, the variant's defines, this prelude and the
// source. The order matters, because the gather variants carry an #extension line in their defines
// and GLSL wants that before any declaration. ES has no default precision for floats in fragment
// shaders or for shadow samplers, so the lit program would not compile there without these lines;
// desktop GLSL accepts them without effect.
const char* const kPrelude = R"(
precision highp float;
precision highp int;
precision highp sampler2D;
precision highp sampler2DShadow;
)";

// Instances carry the model matrix's top three rows and a tint.
const char* const kLitVs = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec2 a_uv;
layout(location = 4) in vec4 i_row0;
layout(location = 5) in vec4 i_row1;
layout(location = 6) in vec4 i_row2;
layout(location = 7) in vec4 i_tint;
uniform mat4 u_view_proj;
uniform vec3 u_cam_pos;
uniform mat4 u_light_tex;
uniform vec4 u_to_light;      // xyz towards the light, w normal offset for shadow lookups
uniform vec3 u_light_color;
uniform vec3 u_amb_sky;
uniform vec3 u_amb_equator;
uniform vec3 u_amb_ground;
uniform vec4 u_base_color;
uniform vec3 u_emission;
uniform float u_vertex_color;
uniform vec4 u_uv;            // offset xy, scale zw
out vec4 v_base;   // ambient and emission (alpha: the colour's alpha untextured)
out vec3 v_sun;
out vec3 v_shadow;
out vec3 v_eye;
#ifdef TEXTURED
out vec4 v_color;
out vec2 v_uv;
#endif
void main() {
    vec4 p = vec4(a_pos, 1.0);
    vec3 w = vec3(dot(i_row0, p), dot(i_row1, p), dot(i_row2, p));
    vec3 c0 = vec3(i_row0.x, i_row1.x, i_row2.x);
    vec3 c1 = vec3(i_row0.y, i_row1.y, i_row2.y);
    vec3 c2 = vec3(i_row0.z, i_row1.z, i_row2.z);
    // Inverse transpose of rotation * scale without an inverse.
    vec3 ns = a_normal / vec3(dot(c0, c0), dot(c1, c1), dot(c2, c2));
    vec3 n = normalize(vec3(dot(i_row0.xyz, ns), dot(i_row1.xyz, ns), dot(i_row2.xyz, ns)));
    vec4 albedo = u_base_color * mix(vec4(1.0), a_color, u_vertex_color) * i_tint;
#ifdef UNLIT
    vec3 amb = vec3(1.0);
    vec3 sun = vec3(0.0);
#else
    vec3 amb = n.y >= 0.0 ? mix(u_amb_equator, u_amb_sky, n.y) : mix(u_amb_equator, u_amb_ground, -n.y);
    vec3 sun = u_light_color * max(dot(n, u_to_light.xyz), 0.0);
#endif
#ifdef TEXTURED
    v_base = vec4(amb, 1.0);
    v_sun = sun;
    v_color = albedo;
    v_uv = a_uv * u_uv.zw + u_uv.xy;
#else
    v_base = vec4(albedo.rgb * amb + u_emission, albedo.a);
    v_sun = albedo.rgb * sun;
#endif
    v_shadow = (u_light_tex * vec4(w + n * u_to_light.w, 1.0)).xyz;
    v_eye = w - u_cam_pos;
    gl_Position = u_view_proj * vec4(w, 1.0);
}
)";

// SHADOW: 0 none, 1 hard (one filtered tap), 2 soft (four filtered taps, or with GATHER
// the same from four gathers of compares).
const char* const kLitFs = R"(
in vec4 v_base;
in vec3 v_sun;
in vec3 v_shadow;
in vec3 v_eye;
#ifdef TEXTURED
in vec4 v_color;
in vec2 v_uv;
#endif
uniform sampler2DShadow u_shadow_map;
uniform sampler2D u_tex;
uniform vec4 u_shadow;   // x texel, y strength, z fade end, w 1 / fade length
uniform vec4 u_fog;      // rgb colour, a density (0: off)
uniform float u_fog_squared;
uniform vec3 u_emission;
layout(location = 0) out vec4 o_color;
void main() {
    float d = length(v_eye);
    float lit = 1.0;
#if SHADOW > 0
    float sw = u_shadow.y * clamp((u_shadow.z - d) * u_shadow.w, 0.0, 1.0);
    vec2 inside = step(vec2(0.0), v_shadow.xy) * step(v_shadow.xy, vec2(1.0));
    sw *= inside.x * inside.y;
    // llvmpipe runs both sides of a branch, so this guards correctness, not cost: the
    // device picks the variant without lookups for parts that cannot be shadowed.
    if (sw > 0.0 && v_sun.r + v_sun.g + v_sun.b > 0.0) {
        // The map has one level: an explicit one spares llvmpipe the derivatives.
#if SHADOW == 1
        float s = textureLod(u_shadow_map, v_shadow, 0.0);
#else
        float t = u_shadow.x;
#ifdef GATHER
        // The four taps' 2x2 texel blocks tile a 4x4 one and share the tap's fraction:
        // the compares gathered, summed, then weighted once, for the same result.
        vec4 g = textureGather(u_shadow_map, v_shadow.xy + vec2(-t, -t), v_shadow.z) +
                 textureGather(u_shadow_map, v_shadow.xy + vec2(t, -t), v_shadow.z) +
                 textureGather(u_shadow_map, v_shadow.xy + vec2(-t, t), v_shadow.z) +
                 textureGather(u_shadow_map, v_shadow.xy + vec2(t, t), v_shadow.z);
        vec2 f = fract(v_shadow.xy / t - 0.5);
        float s = 0.25 * mix(mix(g.w, g.z, f.x), mix(g.x, g.y, f.x), f.y);
#else
        float s = 0.25 * (textureLod(u_shadow_map, v_shadow + vec3(-t, -t, 0.0), 0.0) +
                          textureLod(u_shadow_map, v_shadow + vec3(t, -t, 0.0), 0.0) +
                          textureLod(u_shadow_map, v_shadow + vec3(-t, t, 0.0), 0.0) +
                          textureLod(u_shadow_map, v_shadow + vec3(t, t, 0.0), 0.0));
#endif
#endif
        lit = 1.0 - sw * (1.0 - s);
    }
#endif
#ifdef TEXTURED
    vec4 albedo = v_color * texture(u_tex, v_uv);
    vec3 c = albedo.rgb * (v_base.rgb + v_sun * lit) + u_emission;
    float a = albedo.a;
#else
    vec3 c = v_base.rgb + v_sun * lit;
    float a = v_base.a;
#endif
    float x = d * u_fog.a;
    float f = exp(-mix(x, x * x, u_fog_squared));
    o_color = vec4(mix(u_fog.rgb, c, f), a);
}
)";

// Places shadow casters in the light's clip space. Attribute locations 0 and 4 to 6 must match
// those of kLitVs, since bind_instances sets up the same mesh vertex array for both. Each row's
// fourth number is the translation, because p.w is 1: row0 = (2, 0, 0, 5) moves x = 3 to 2 * 3 + 5
// = 11. u_light_vp is the u_light_tex of kLitVs stretched from [0, 1] to [-1, 1], so a change to
// one mapping needs the same change in the other, or shadows shift off their casters.
const char* const kDepthVs = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 4) in vec4 i_row0;
layout(location = 5) in vec4 i_row1;
layout(location = 6) in vec4 i_row2;
uniform mat4 u_light_vp;
void main() {
    vec4 p = vec4(a_pos, 1.0);
    gl_Position = u_light_vp * vec4(dot(i_row0, p), dot(i_row1, p), dot(i_row2, p), 1.0);
}
)";

// The shadow framebuffers have no colour attachment and the rasteriser writes depth by itself, so
// there is nothing to output. The stage still has to exist, because ES will not link a program
// without a fragment shader.
const char* const kDepthFs = R"(
void main() {}
)";

// The sky: a grid of bands over the view at the far plane carrying the view ray's
// elevation, so the only pixels it shades are those nothing covered, and those cheaply.
const char* const kSkyVs = R"(
uniform mat4 u_inv_view_proj;
uniform vec3 u_cam_pos;
out float v_h;
const int kCols = 4;
const int kRows = 16;
void main() {
    int quad = gl_VertexID / 6;
    int corner = gl_VertexID - quad * 6;
    int cx = quad - (quad / kCols) * kCols + ((corner == 1 || corner == 2 || corner == 4) ? 1 : 0);
    int cy = quad / kCols + ((corner == 2 || corner == 4 || corner == 5) ? 1 : 0);
    vec2 p = vec2(float(cx) / float(kCols), float(cy) / float(kRows)) * 2.0 - 1.0;
    vec4 far_point = u_inv_view_proj * vec4(p, 1.0, 1.0);
    v_h = normalize(far_point.xyz / far_point.w - u_cam_pos).y;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// v_h is the sine of the ray's elevation. Above the horizon the square root makes the colour
// change quickly at first: at v_h = 0.25 it is already halfway to u_top. Below, the factor 4
// reaches u_bottom in full at v_h = -0.25. The sky draw skips grid rows that lie wholly at or
// under that same -0.25 and leaves the clear colour there, so the factor and that limit must
// change together or a seam appears.
const char* const kSkyFs = R"(
in float v_h;
uniform vec3 u_top;
uniform vec3 u_horizon;
uniform vec3 u_bottom;
layout(location = 0) out vec4 o_color;
void main() {
    vec3 c = v_h >= 0.0 ? mix(u_horizon, u_top, sqrt(v_h)) : mix(u_horizon, u_bottom, min(-v_h * 4.0, 1.0));
    o_color = vec4(c, 1.0);
}
)";

// Particles are point sprites: one vertex and a cheap point setup each, where a quad
// would cost four vertices and two triangles on llvmpipe's single setup thread.
const char* const kParticleVs = R"(
layout(location = 0) in vec4 a_center_size;
layout(location = 1) in vec4 a_color;
uniform mat4 u_view_proj;
uniform vec3 u_cam_pos;
uniform vec2 u_point;   // x: pixels per world unit at distance 1 (or for orthographic), y: largest size
out vec4 v_color;
out float v_dist;
void main() {
    vec4 clip = u_view_proj * vec4(a_center_size.xyz, 1.0);
    v_color = a_color;
    v_dist = length(a_center_size.xyz - u_cam_pos);
    gl_PointSize = clamp(a_center_size.w * u_point.x / max(clip.w, 1e-4), 1.0, u_point.y);
    gl_Position = clip;
}
)";

// r is 0 at the sprite's centre and 1 where the circle touches its sides. A round sprite is solid
// up to r = 0.6, half faded at 0.8 and gone from 1 on, which also empties the corners; with
// u_round at 0 the shape stays 1 and the sprite square. Fog pulls blended particles towards the
// fog colour, but additive ones towards black: adding the fog colour would brighten what lies
// behind them. A density of 0 gives f = 1, no fog.
const char* const kParticleFs = R"(
in vec4 v_color;
in float v_dist;
uniform sampler2D u_tex;
uniform float u_round;
uniform float u_additive;
uniform vec4 u_fog;
uniform float u_fog_squared;
layout(location = 0) out vec4 o_color;
void main() {
    vec2 local = gl_PointCoord * 2.0 - 1.0;
    float r = length(local);
    float shape = mix(1.0, clamp((1.0 - r) * 2.5, 0.0, 1.0), u_round);
    vec4 c = v_color * texture(u_tex, gl_PointCoord);
    c.a *= shape;
    float x = v_dist * u_fog.a;
    float f = exp(-mix(x, x * x, u_fog_squared));
    c.rgb = mix(mix(u_fog.rgb, c.rgb, f), c.rgb * f, u_additive);
    o_color = c;
}
)";

// Positions are in pixels with y going up from the bottom left: on a 1280 wide target x = 320
// becomes 320 / 1280 * 2 - 1 = -0.5. a_local is the corner's offset from the quad's centre before
// any turning, so rounding follows a rotated quad. upload_overlay gives all four corners the same
// a_color and a_box; the flat colour relies on that, as it is taken from one vertex of each
// triangle. kOverlayPlainFs shares this stage and leaves v_local and v_box unread.
const char* const kOverlayVs = R"(
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec2 a_local;
layout(location = 4) in vec3 a_box;   // half size xy, corner radius z
uniform vec2 u_screen;
out vec2 v_uv;
flat out vec4 v_color;  // one colour a quad; llvmpipe's span path multiplies smooth ones wrongly
out vec2 v_local;
out vec3 v_box;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    v_local = a_local;
    v_box = a_box;
    gl_Position = vec4(a_pos / u_screen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// dist is the signed distance in pixels to the rounded outline, negative inside, and the clamp
// turns it into an edge one pixel wide. For half sizes 50 x 20 and radius 8, the middle of the
// right side gives q = (8, -12), dist = 8 + 0 - 8 = 0 and half the alpha; the sharp corner gives q
// = (8, 8), dist = 11.3 - 8 = 3.3 and none. upload_overlay limits the radius to the smaller half
// size, which keeps v_box.xy - v_box.z from going negative.
const char* const kOverlayFs = R"(
in vec2 v_uv;
flat in vec4 v_color;
in vec2 v_local;
in vec3 v_box;
uniform sampler2D u_tex;
layout(location = 0) out vec4 o_color;
void main() {
    vec4 c = v_color * texture(u_tex, v_uv);
    if (v_box.z > 0.0) {
        vec2 q = abs(v_local) - (v_box.xy - v_box.z);
        float dist = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - v_box.z;
        c.a *= clamp(0.5 - dist, 0.0, 1.0);
    }
    o_color = c;
}
)";

// Only a product of inputs and one texture read: llvmpipe's span rasteriser takes it.
const char* const kOverlayPlainFs = R"(
in vec2 v_uv;
flat in vec4 v_color;
uniform sampler2D u_tex;
layout(location = 0) out vec4 o_color;
void main() {
    o_color = v_color * texture(u_tex, v_uv);
}
)";

// Makes one triangle from the vertex number alone, so it is drawn with three vertices and the
// empty vertex array. Vertices 0, 1 and 2 land on (-1, -1), (3, -1) and (-1, 3); clipping leaves
// exactly the viewport, over which v_uv runs from 0 to 1. The triangle winds counter-clockwise,
// while views onto the window count clockwise faces as front, so draw_view turns culling off
// before using it.
const char* const kFullscreenVs = R"(
out vec2 v_uv;
void main() {
    vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));
    v_uv = p * 0.5 + 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

// Nine gaussian taps read as five bilinear fetches.
const char* const kBlurFs = R"(
in vec2 v_uv;
uniform sampler2D u_src;
uniform vec2 u_step;
layout(location = 0) out vec4 o_color;
void main() {
    vec2 a = u_step * 1.3846153846;
    vec2 b = u_step * 3.2307692308;
    vec4 c = texture(u_src, v_uv) * 0.2270270270;
    c += (texture(u_src, v_uv + a) + texture(u_src, v_uv - a)) * 0.3162162162;
    c += (texture(u_src, v_uv + b) + texture(u_src, v_uv - b)) * 0.0702702703;
    o_color = vec4(c.rgb, 1.0);
}
)";

// The window's views onto the window: two triangles that make one screen rectangle
// (llvmpipe's span rasteriser takes rectangles, not one oversized triangle), with the
// texture coordinates of the window's corners in u_uv (xy bottom left, zw top right).
const char* const kUpscaleVs = R"(
uniform vec4 u_uv;
out vec2 v_uv;
void main() {
    int k = gl_VertexID < 3 ? gl_VertexID : (gl_VertexID == 3 ? 0 : gl_VertexID - 2);
    vec2 c = vec2(float(k == 1 || k == 2), float(k >= 2));
    v_uv = mix(u_uv.xy, u_uv.zw, c);
    gl_Position = vec4(c * 2.0 - 1.0, 0.0, 1.0);
}
)";

// compose picks the filter: nearest at full size, linear when scaling up. GLSL ES compilers define
// GL_ES themselves. The view target's alpha is not always one, because transparent draws blend it
// too: alpha 0.5 over 1 leaves 0.5 * 0.5 + 1 * 0.5 = 0.75. A browser may blend the canvas with the
// page by that alpha, so the ES branch writes one.
const char* const kUpscaleFs = R"(
in vec2 v_uv;
uniform sampler2D u_src;
layout(location = 0) out vec4 o_color;
void main() {
#ifdef GL_ES
    o_color = vec4(texture(u_src, v_uv).rgb, 1.0);
#else
    // The window has no alpha to keep at one, and llvmpipe's span path swaps red and
    // blue under that swizzle.
    o_color = texture(u_src, v_uv);
#endif
}
)";

// Puts the blurred picture back into the view's rectangle. The blur targets are half the view's
// size, and their linear filter does the enlarging. v_uv spans the whole texture, so this depends
// on ensure_blur sizing the targets to the view being drawn.
const char* const kCopyFs = R"(
in vec2 v_uv;
uniform sampler2D u_src;
layout(location = 0) out vec4 o_color;
void main() {
    o_color = vec4(texture(u_src, v_uv).rgb, 1.0);
}
)";

}  // namespace qv::gl_src
