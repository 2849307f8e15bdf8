// Procedural low-poly meshes: boxes, bevelled boxes, n-sided cylinders, cones, wedges,
// icospheres and planes, merged with per-part colours and transforms. Every face gets its
// own vertices and normal (flat shading). Builds MeshData only; uploading is the device's.
#pragma once

#include "platform/core/math.h"
#include "platform/render/render_types.h"

namespace qv {

// Appends parts to one mesh. Sizes are full extents, parts are centred on their origin
// before `xf` places them; cylinders, cones and wedges stand along +y.
class MeshBuilder {
public:
    // Coarse mode builds the far copy of the same parts (see RenderDevice::set_mesh_lod):
    // bevelled boxes lose their bevels, cylinders and cones keep half their sides (at
    // least four), spheres one subdivision less (an octahedron below zero).
    MeshBuilder& coarse(bool on = true) {
        coarse_ = on;
        return *this;
    }
    bool is_coarse() const { return coarse_; }

    MeshBuilder& box(Vec3 size, Color c, const Mat4& xf = Mat4::identity());
    // Edges and corners cut at `bevel` (clamped to under half the smallest side).
    MeshBuilder& bevel_box(Vec3 size, float bevel, Color c, const Mat4& xf = Mat4::identity());
    MeshBuilder& cylinder(float radius, float height, int sides, Color c,
                          const Mat4& xf = Mat4::identity(), bool caps = true);
    MeshBuilder& cone(float radius, float height, int sides, Color c,
                      const Mat4& xf = Mat4::identity());
    // A ramp: full at the bottom, rising from -z to the top edge at +z.
    MeshBuilder& wedge(Vec3 size, Color c, const Mat4& xf = Mat4::identity());
    // Icosahedron, each subdivision splitting every face in four (0: 20 faces).
    MeshBuilder& sphere(float radius, int subdivisions, Color c, const Mat4& xf = Mat4::identity());
    // In the xz plane facing +y, split into tiles x tiles quads; uv 0..1 across.
    MeshBuilder& plane(Vec2 size, Color c, const Mat4& xf = Mat4::identity(), int tiles = 1);
    // Another mesh's triangles, recoloured when `recolor` is given, re-normalised.
    MeshBuilder& append(const MeshData& other, const Mat4& xf = Mat4::identity(),
                        const Color* recolor = nullptr);

    // A convex polygon, counter-clockwise seen from its front (right-hand rule).
    MeshBuilder& polygon(const Vec3* pts, int n, Color c, const Mat4& xf = Mat4::identity(),
                         const Vec2* uvs = nullptr);

    const MeshData& data() const { return data_; }
    MeshData take() { return std::move(data_); }
    void clear() { data_.clear(); }

private:
    // Like polygon, but orders the points to face away from `inside` first.
    void outward(Vec3* pts, int n, Vec3 inside, Color c, const Mat4& xf, const Vec2* uvs = nullptr);
    MeshData data_;
    bool coarse_ = false;
};

// One-part shortcuts.
MeshData make_box(Vec3 size, Color c = {});
MeshData make_bevel_box(Vec3 size, float bevel, Color c = {});
MeshData make_cylinder(float radius, float height, int sides, Color c = {});
MeshData make_cone(float radius, float height, int sides, Color c = {});
MeshData make_wedge(Vec3 size, Color c = {});
MeshData make_sphere(float radius, int subdivisions, Color c = {});
MeshData make_plane(Vec2 size, Color c = {}, int tiles = 1);

}  // namespace qv
