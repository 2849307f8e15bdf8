// Flat-shaded primitive builders. Faces are emitted as fans of their own vertices with a
// Newell normal computed after the transform, so non-uniform scale keeps normals right.
#include "platform/render/mesh_kit.h"

#include <algorithm>
#include <utility>

namespace qv {

namespace {

// Builds flat-shaded meshes by reducing each shape to convex faces. Shapes are laid out in local
// space and most faces pass through outward, which fixes their winding against an interior point,
// then polygon, which transforms them, computes the normal and appends vertices and indices to
// data_. Parts accumulate in that one mesh until it is taken or cleared. The coarse_ flag is read
// as each part is added, so it must be set beforehand and leaves earlier parts as they are.
float det3(const Mat4& m) {
    return m.at(0, 0) * (m.at(1, 1) * m.at(2, 2) - m.at(1, 2) * m.at(2, 1)) -
           m.at(0, 1) * (m.at(1, 0) * m.at(2, 2) - m.at(1, 2) * m.at(2, 0)) +
           m.at(0, 2) * (m.at(1, 0) * m.at(2, 1) - m.at(1, 1) * m.at(2, 0));
}

// Sums over every edge, including the closing one, instead of crossing two edges, so collinear
// points at the start of a face do no harm. The result points towards the side from which the
// points run counter-clockwise.
Vec3 newell(const Vec3* p, int n) {
    Vec3 r{};
    for (int i = 0; i < n; ++i) {
        Vec3 a = p[i], b = p[(i + 1) % n];
        r.x += (a.y - b.y) * (a.z + b.z);
        r.y += (a.z - b.z) * (a.x + b.x);
        r.z += (a.x - b.x) * (a.y + b.y);
    }
    return normalize(r);
}

}  // namespace

MeshBuilder& MeshBuilder::polygon(const Vec3* pts, int n, Color c, const Mat4& xf, const Vec2* uvs) {
    if (n < 3) return *this;
    constexpr int kMax = 64;
    // Points past the 64th are dropped to fit the fixed arrays below.
    n = std::min(n, kMax);
    Vec3 w[kMax];
    Vec2 t[kMax];
    // A mirroring transform has a negative determinant and reverses winding. Reading the points
    // backwards, 3, 2, 1, 0 for a quad, turns the face outward again, and the UVs follow the same
    // order.
    bool flip = det3(xf) < 0;
    for (int i = 0; i < n; ++i) {
        int src = flip ? n - 1 - i : i;
        w[i] = xf.transform_point(pts[src]);
        t[i] = uvs ? uvs[src] : Vec2{};
    }
    Vec3 nrm = newell(w, n);
    // Tested before anything is appended, so a dropped face leaves no stray vertices.
    if (nrm == Vec3{}) return *this;  // degenerate face
    uint32_t base = uint32_t(data_.positions.size());
    for (int i = 0; i < n; ++i) {
        data_.positions.push_back(w[i]);
        data_.normals.push_back(nrm);
        data_.colors.push_back(c);
        data_.uvs.push_back(t[i]);
    }
    // With base 8 a quad becomes triangles 8, 9, 10 and 8, 10, 11. A fan like this covers the face
    // correctly only if it is convex.
    for (int i = 1; i + 1 < n; ++i) {
        data_.indices.push_back(base);
        data_.indices.push_back(base + uint32_t(i));
        data_.indices.push_back(base + uint32_t(i + 1));
    }
    return *this;
}

// Works in local space, before xf; polygon deals with mirroring afterwards. It may reverse the
// caller's pts in place. With uvs given, n must not exceed 64, the size of the local array.
void MeshBuilder::outward(Vec3* pts, int n, Vec3 inside, Color c, const Mat4& xf, const Vec2* uvs) {
    Vec3 centroid{};
    for (int i = 0; i < n; ++i) centroid += pts[i];
    centroid = centroid / float(n);
    // A negative dot product means the normal points back towards the inside point. That point
    // must lie off the face's plane, or the product is zero and the order stays as given.
    if (dot(newell(pts, n), centroid - inside) < 0) {
        std::reverse(pts, pts + n);
        if (uvs) {
            Vec2 r[64];
            for (int i = 0; i < n; ++i) r[i] = uvs[n - 1 - i];
            polygon(pts, n, c, xf, r);
            return;
        }
    }
    polygon(pts, n, c, xf, uvs);
}

MeshBuilder& MeshBuilder::box(Vec3 size, Color c, const Mat4& xf) {
    Vec3 h = size * 0.5f;
    static const Vec2 kUv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int axis = 0; axis < 3; ++axis)
        for (int s = -1; s <= 1; s += 2) {
            // The two other axes in cyclic order. For axis 1 they are 2 and 0, so with s = 1 the
            // first corner is (-h.x, h.y, -h.z).
            int a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
            Vec3 q[4];
            const float sg[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (int k = 0; k < 4; ++k) {
                float v[3];
                float hv[3] = {h.x, h.y, h.z};
                v[axis] = float(s) * hv[axis];
                v[a1] = sg[k][0] * hv[a1];
                v[a2] = sg[k][1] * hv[a2];
                q[k] = {v[0], v[1], v[2]};
            }
            outward(q, 4, Vec3{}, c, xf, kUv);
        }
    return *this;
}

MeshBuilder& MeshBuilder::bevel_box(Vec3 size, float bevel, Color c, const Mat4& xf) {
    // Staying just under half the smallest side keeps the inset faces from collapsing: a side of 1
    // allows 0.499, leaving an inner half size of 0.001.
    float lim = 0.499f * std::min({size.x, size.y, size.z});
    bevel = std::clamp(bevel, 0.0f, lim);
    if (bevel <= 1e-5f || coarse_) return box(size, c, xf);
    float h[3] = {size.x * 0.5f, size.y * 0.5f, size.z * 0.5f};
    float in[3] = {h[0] - bevel, h[1] - bevel, h[2] - bevel};
    // Point of the face family `axis` with signs sa (that axis) and s1, s2 (the others).
    auto pt = [&](int axis, float s0, float s1, float s2) {
        // Only the family's own axis reaches the full half size; the others stop at the inset. A 2
        // x 2 x 2 box with bevel 0.25 has x-face corners at (1, 0.75, 0.75) and its sign variants.
        float v[3];
        float s[3] = {s0, s1, s2};
        for (int k = 0; k < 3; ++k) v[k] = s[k] * (k == axis ? h[k] : in[k]);
        return Vec3{v[0], v[1], v[2]};
    };
    auto sign_of = [](int axis, float sa, int k, float a, float b) {
        // signs per world axis for a point of family `axis`: sa on axis, a and b on the rest
        int a1 = (axis + 1) % 3;
        return k == axis ? sa : (k == a1 ? a : b);
    };
    // Main faces.
    for (int axis = 0; axis < 3; ++axis)
        for (float sa : {-1.0f, 1.0f}) {
            const float sg[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            Vec3 q[4];
            for (int k = 0; k < 4; ++k)
                q[k] = pt(axis, sign_of(axis, sa, 0, sg[k][0], sg[k][1]),
                          sign_of(axis, sa, 1, sg[k][0], sg[k][1]),
                          sign_of(axis, sa, 2, sg[k][0], sg[k][1]));
            outward(q, 4, Vec3{}, c, xf);
        }
    // Edge strips between the faces of axes a and b; the third axis runs along the strip.
    for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b) {
            // The axis indices sum to 3, so this is the one left over: a = 0, b = 2 gives 1.
            int e = 3 - a - b;
            for (float sa : {-1.0f, 1.0f})
                for (float sb : {-1.0f, 1.0f}) {
                    Vec3 q[4];
                    // Rebuilds a corner of a main face from its signs, so strip and face meet at
                    // identical positions with no gap. Two points come from face a and two from
                    // face b, ordered to run round the quad.
                    auto make = [&](int fam, float se) {
                        float s[3];
                        s[a] = sa;
                        s[b] = sb;
                        s[e] = se;
                        return pt(fam, s[0], s[1], s[2]);
                    };
                    q[0] = make(a, 1);
                    q[1] = make(a, -1);
                    q[2] = make(b, -1);
                    q[3] = make(b, 1);
                    outward(q, 4, Vec3{}, c, xf);
                }
        }
    // Corner triangles.
    for (float sx : {-1.0f, 1.0f})
        for (float sy : {-1.0f, 1.0f})
            for (float sz : {-1.0f, 1.0f}) {
                // One corner from each of the three faces meeting here. In the 0.25 example these
                // are (1, 0.75, 0.75), (0.75, 1, 0.75) and (0.75, 0.75, 1).
                Vec3 q[3] = {pt(0, sx, sy, sz), pt(1, sx, sy, sz), pt(2, sx, sy, sz)};
                outward(q, 3, Vec3{}, c, xf);
            }
    return *this;
}

MeshBuilder& MeshBuilder::cylinder(float radius, float height, int sides, Color c, const Mat4& xf,
                                   bool caps) {
    sides = std::clamp(sides, 3, 64);
    // 12 sides become 6, while 6 become 4 because of the floor. The result still fits the 64-point
    // arrays.
    if (coarse_) sides = std::max(4, sides / 2);
    float hy = height * 0.5f;
    Vec3 ring[64];
    for (int i = 0; i < sides; ++i) {
        float a = 2.0f * kPi * float(i) / float(sides);
        ring[i] = {radius * std::cos(a), 0, radius * std::sin(a)};
    }
    for (int i = 0; i < sides; ++i) {
        // The modulo joins the last side back to the first ring point.
        Vec3 p0 = ring[i], p1 = ring[(i + 1) % sides];
        Vec3 q[4] = {p0 + Vec3{0, -hy, 0}, p1 + Vec3{0, -hy, 0}, p1 + Vec3{0, hy, 0},
                     p0 + Vec3{0, hy, 0}};
        // The last side ends at u = 1 rather than wrapping to 0, which works because neighbouring
        // sides share no vertices.
        const Vec2 uv[4] = {{float(i) / float(sides), 1}, {float(i + 1) / float(sides), 1},
                            {float(i + 1) / float(sides), 0}, {float(i) / float(sides), 0}};
        outward(q, 4, Vec3{}, c, xf, uv);
    }
    if (caps) {
        Vec3 top[64], bot[64];
        for (int i = 0; i < sides; ++i) {
            top[i] = ring[i] + Vec3{0, hy, 0};
            bot[i] = ring[i] + Vec3{0, -hy, 0};
        }
        outward(top, sides, Vec3{}, c, xf);
        outward(bot, sides, Vec3{}, c, xf);
    }
    return *this;
}

MeshBuilder& MeshBuilder::cone(float radius, float height, int sides, Color c, const Mat4& xf) {
    sides = std::clamp(sides, 3, 64);
    if (coarse_) sides = std::max(4, sides / 2);
    float hy = height * 0.5f;
    Vec3 base[64];
    for (int i = 0; i < sides; ++i) {
        float a = 2.0f * kPi * float(i) / float(sides);
        base[i] = {radius * std::cos(a), -hy, radius * std::sin(a)};
    }
    Vec3 apex{0, hy, 0};
    // On the axis, a quarter of the height above the base, so it is behind every slanted side.
    Vec3 inside{0, -hy * 0.5f, 0};
    for (int i = 0; i < sides; ++i) {
        Vec3 q[3] = {base[i], base[(i + 1) % sides], apex};
        outward(q, 3, inside, c, xf);
    }
    outward(base, sides, Vec3{0, 0, 0}, c, xf);
    return *this;
}

MeshBuilder& MeshBuilder::wedge(Vec3 size, Color c, const Mat4& xf) {
    Vec3 h = size * 0.5f;
    // The origin won't do here: the slope passes through it and has its centroid there, which
    // would leave outward nothing to measure. This point sits below the slope, inside the solid.
    Vec3 inside{0, -h.y * 0.5f, h.z * 0.5f};
    Vec3 b0{-h.x, -h.y, -h.z}, b1{h.x, -h.y, -h.z}, b2{h.x, -h.y, h.z}, b3{-h.x, -h.y, h.z};
    Vec3 t2{h.x, h.y, h.z}, t3{-h.x, h.y, h.z};
    Vec3 bottom[4] = {b0, b1, b2, b3};
    Vec3 back[4] = {b3, b2, t2, t3};
    Vec3 slope[4] = {b0, b1, t2, t3};
    Vec3 left[3] = {b0, b3, t3};
    Vec3 right[3] = {b1, b2, t2};
    outward(bottom, 4, inside, c, xf);
    outward(back, 4, inside, c, xf);
    outward(slope, 4, inside, c, xf);
    outward(left, 3, inside, c, xf);
    outward(right, 3, inside, c, xf);
    return *this;
}

MeshBuilder& MeshBuilder::sphere(float radius, int subdivisions, Color c, const Mat4& xf) {
    // The golden ratio; with it the twelve points below form a regular icosahedron, later scaled
    // to unit length.
    const float t = (1.0f + std::sqrt(5.0f)) * 0.5f;
    const Vec3 v[12] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                        {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    static const int f[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                 {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                 {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                 {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    // Faces number 20 times 4 to the power of subdivisions, so the limit of 4 means 5120
    // triangles.
    subdivisions = std::clamp(subdivisions, 0, 4);
    if (coarse_ && subdivisions == 0) {
        const Vec3 o[6] = {{radius, 0, 0}, {-radius, 0, 0}, {0, radius, 0}, {0, -radius, 0}, {0, 0, radius}, {0, 0, -radius}};
        // Picks one x, one y and one z tip for each of the eight octants.
        for (int sx = 0; sx < 2; ++sx)
            for (int sy = 2; sy < 4; ++sy)
                for (int sz = 4; sz < 6; ++sz) {
                    Vec3 q[3] = {o[sx], o[sy], o[sz]};
                    outward(q, 3, Vec3{}, c, xf);
                }
        return *this;
    }
    // Cannot go negative, since coarse mode with 0 has already returned.
    if (coarse_) --subdivisions;
    struct Emit {
        MeshBuilder* self;
        float r;
        Color c;
        const Mat4* xf;
        // Works on unit vectors and applies the radius only at depth 0, where the triangle is
        // emitted.
        void tri(Vec3 a, Vec3 b, Vec3 d, int depth) {
            if (depth == 0) {
                Vec3 q[3] = {normalize(a) * r, normalize(b) * r, normalize(d) * r};
                self->outward(q, 3, Vec3{}, c, *xf);
                return;
            }
            // Pushing the midpoints out to the unit sphere is what rounds the shape; left alone,
            // the four smaller triangles would stay in the parent's plane.
            Vec3 ab = normalize((a + b) * 0.5f), bd = normalize((b + d) * 0.5f),
                 da = normalize((d + a) * 0.5f);
            tri(a, ab, da, depth - 1);
            tri(ab, b, bd, depth - 1);
            tri(da, bd, d, depth - 1);
            tri(ab, bd, da, depth - 1);
        }
    } emit{this, radius, c, &xf};
    for (const auto& tri : f) emit.tri(normalize(v[tri[0]]), normalize(v[tri[1]]), normalize(v[tri[2]]), subdivisions);
    return *this;
}

MeshBuilder& MeshBuilder::plane(Vec2 size, Color c, const Mat4& xf, int tiles) {
    // Each tile has four vertices of its own, so 256 gives 65536 quads and 262144 vertices.
    tiles = std::clamp(tiles, 1, 256);
    float hx = size.x * 0.5f, hz = size.y * 0.5f;
    float sx = size.x / float(tiles), sz = size.y / float(tiles);
    float step = 1.0f / float(tiles);
    for (int j = 0; j < tiles; ++j)
        for (int i = 0; i < tiles; ++i) {
            float x0 = -hx + sx * float(i), z0 = -hz + sz * float(j);
            // Counter-clockwise seen from above (+y): x then z in a right-handed frame.
            Vec3 q[4] = {{x0, 0, z0}, {x0, 0, z0 + sz}, {x0 + sx, 0, z0 + sz}, {x0 + sx, 0, z0}};
            const Vec2 uv[4] = {{step * float(i), step * float(j)},
                                {step * float(i), step * float(j + 1)},
                                {step * float(i + 1), step * float(j + 1)},
                                {step * float(i + 1), step * float(j)}};
            // Skips outward because the points already face +y and a flat sheet has no inside to
            // measure from.
            polygon(q, 4, c, xf, uv);
        }
    return *this;
}

MeshBuilder& MeshBuilder::append(const MeshData& o, const Mat4& xf, const Color* recolor) {
    // Leftover indices that don't make a full triangle are ignored.
    for (size_t t = 0; t + 2 < o.indices.size(); t += 3) {
        Vec3 q[3];
        Vec2 uv[3];
        Color col = recolor ? *recolor : Color{};
        for (int k = 0; k < 3; ++k) {
            uint32_t i = o.indices[t + size_t(k)];
            // A bad index ends the append, but triangles added before it stay in the mesh.
            if (i >= o.positions.size()) return *this;
            q[k] = o.positions[i];
            uv[k] = i < o.uvs.size() ? o.uvs[i] : Vec2{};
            // A face has a single colour, so the triangle's first vertex decides it.
            if (!recolor && k == 0 && i < o.colors.size()) col = o.colors[i];
        }
        polygon(q, 3, col, xf, uv);
    }
    return *this;
}

MeshData make_box(Vec3 size, Color c) { return MeshBuilder().box(size, c).take(); }
MeshData make_bevel_box(Vec3 size, float bevel, Color c) {
    return MeshBuilder().bevel_box(size, bevel, c).take();
}
MeshData make_cylinder(float radius, float height, int sides, Color c) {
    return MeshBuilder().cylinder(radius, height, sides, c).take();
}
MeshData make_cone(float radius, float height, int sides, Color c) {
    return MeshBuilder().cone(radius, height, sides, c).take();
}
MeshData make_wedge(Vec3 size, Color c) { return MeshBuilder().wedge(size, c).take(); }
MeshData make_sphere(float radius, int subdivisions, Color c) {
    return MeshBuilder().sphere(radius, subdivisions, c).take();
}
// The identity is spelled out because tiles comes after the transform in the parameter list.
MeshData make_plane(Vec2 size, Color c, int tiles) {
    return MeshBuilder().plane(size, c, Mat4::identity(), tiles).take();
}

}  // namespace qv
