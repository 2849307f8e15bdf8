// The procedural kit: every face flat (one normal per triangle, matching its winding),
// facing out, closed where the shape is solid, across transforms that scale unevenly or
// mirror; coarse copies keep the bounds with fewer triangles.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/render/mesh_kit.h"

namespace qv {
namespace {

// Runs one table of shapes through the mesh builder and checks the triangles that come out. An
// entry pairs a build callback with the triangle count, extents and closedness expected of it. The
// tests replay the table plain, under uneven and mirrored transforms, and in coarse mode, and hand
// each mesh to one shared checker. The table's exact counts and extents are compared only for the
// plain build.
struct Shape {
    const char* name;
    std::function<void(MeshBuilder&, const Mat4&)> build;
    size_t triangles;
    Vec3 size;       // of the bounds before the transform
    bool closed;
};

const std::vector<Shape>& shapes() {
    // The counts follow from the geometry. A six-sided cylinder has 6 x 2 side triangles and two
    // caps of 4, so 20; the bevelled box has 12 for faces, 24 for its edges and 8 for its corners,
    // so 44. Each sphere level multiplies by four, 20 to 80.
    static const std::vector<Shape> s = {
        {"box", [](MeshBuilder& b, const Mat4& m) { b.box({2, 1, 3}, {}, m); }, 12, {2, 1, 3}, true},
        {"bevel_box", [](MeshBuilder& b, const Mat4& m) { b.bevel_box({2, 1, 3}, 0.2f, {}, m); }, 44, {2, 1, 3}, true},
        {"cylinder6", [](MeshBuilder& b, const Mat4& m) { b.cylinder(0.5f, 2, 6, {}, m); }, 20, {1, 2, 0.866f}, true},
        {"open_cylinder", [](MeshBuilder& b, const Mat4& m) { b.cylinder(0.5f, 2, 8, {}, m, false); }, 16, {1, 2, 1}, false},
        {"cone7", [](MeshBuilder& b, const Mat4& m) { b.cone(1, 2, 7, {}, m); }, 12, {1.9f, 2, 1.95f}, true},
        {"wedge", [](MeshBuilder& b, const Mat4& m) { b.wedge({1, 2, 3}, {}, m); }, 8, {1, 2, 3}, true},
        {"sphere0", [](MeshBuilder& b, const Mat4& m) { b.sphere(1, 0, {}, m); }, 20, {1.7f, 1.7f, 1.7f}, true},
        {"sphere1", [](MeshBuilder& b, const Mat4& m) { b.sphere(1, 1, {}, m); }, 80, {2, 2, 2}, true},
        {"plane", [](MeshBuilder& b, const Mat4& m) { b.plane({4, 2}, {}, m, 3); }, 18, {4, 0, 2}, false},
    };
    return s;
}

// Here t is an offset into the index list, not a triangle number. The result is not normalised:
// its direction follows the winding and its length is twice the triangle's area.
Vec3 tri_normal(const MeshData& d, size_t t) {
    Vec3 a = d.positions[d.indices[t]], b = d.positions[d.indices[t + 1]], c = d.positions[d.indices[t + 2]];
    return cross(b - a, c - a);
}

// Flat, wound to match its normal, and (for solid shapes, which are convex) facing away
// from the mean of their vertices.
void expect_flat_and_outward(const MeshData& d, bool solid, const std::string& what) {
    // A failed ASSERT returns from this helper only, so the caller's loop still goes on to the
    // next shape. These size checks come first because the code below indexes normals by position
    // index.
    ASSERT_EQ(d.positions.size(), d.normals.size()) << what;
    ASSERT_EQ(d.positions.size(), d.colors.size()) << what;
    ASSERT_EQ(d.indices.size() % 3, 0u) << what;
    Vec3 inside{};
    for (Vec3 p : d.positions) inside += p;
    inside = inside / float(d.positions.size());
    Vec3 sum{};
    for (size_t t = 0; t < d.indices.size(); t += 3) {
        Vec3 g = tri_normal(d, t);
        ASSERT_GT(length(g), 1e-8f) << what << ": degenerate triangle " << t / 3;
        Vec3 n = d.normals[d.indices[t]];
        for (int k = 1; k < 3; ++k) EXPECT_EQ(d.normals[d.indices[t + size_t(k)]], n) << what << ": not flat";
        EXPECT_NEAR(length(n), 1.0f, 1e-4f) << what;
        // A dot product above 0.999 allows about 2.5 degrees between the stored normal and the one
        // the winding gives.
        EXPECT_GT(dot(normalize(g), n), 0.999f) << what << ": normal disagrees with winding, tri " << t / 3;
        Vec3 centroid = (d.positions[d.indices[t]] + d.positions[d.indices[t + 1]] + d.positions[d.indices[t + 2]]) / 3.0f;
        if (solid) {
            EXPECT_GT(dot(n, centroid - inside), 0) << what << ": faces inwards, tri " << t / 3;
        }
        // Unnormalised normals are summed on purpose, since only area-weighted ones cancel. A 2 x
        // 1 x 3 box missing its top would leave a sum of length 12, twice the 2 x 3 face.
        sum += g;
    }
    // A closed surface's area vectors cancel.
    if (solid) {
        EXPECT_LT(length(sum), 1e-3f) << what << ": not closed";
    }
}

TEST(MeshKit, EveryShapeIsFlatOutwardAndSized) {
    for (const Shape& s : shapes()) {
        MeshBuilder b;
        s.build(b, Mat4::identity());
        const MeshData& d = b.data();
        EXPECT_EQ(d.triangle_count(), s.triangles) << s.name;
        expect_flat_and_outward(d, s.closed, s.name);
        Vec3 ext = d.bounds().max - d.bounds().min;
        EXPECT_NEAR(ext.x, s.size.x, 0.01f) << s.name;
        EXPECT_NEAR(ext.y, s.size.y, 0.01f) << s.name;
        EXPECT_NEAR(ext.z, s.size.z, 0.01f) << s.name;
    }
}

TEST(MeshKit, UnevenScaleAndMirrorsKeepFacesOutward) {
    const Vec3 at{3, -1, 2};
    // Uneven scale bends normals differently from positions, which the first entry covers. One
    // negative axis, as in the second, reverses the winding; two, as in the third, cancel out (-2
    // x -1 x 0.5 is positive), so there it must not flip.
    const Mat4 transforms[] = {
        Mat4::trs(at, Quat::euler(20, 35, -10), {3, 0.5f, 1.5f}),
        Mat4::trs(at, Quat::euler(0, 90, 0), {-1, 1, 1}),   // mirrored: winding must flip
        Mat4::trs(at, Quat::identity(), {-2, -1, 0.5f}),
    };
    for (const Shape& s : shapes())
        for (size_t i = 0; i < std::size(transforms); ++i) {
            MeshBuilder b;
            s.build(b, transforms[i]);
            expect_flat_and_outward(b.data(), s.closed, std::string(s.name) + " xf " + std::to_string(i));
        }
}

TEST(MeshKit, PartsKeepTheirColoursAndAppendRecolours) {
    const Color red = Color::hex(0xE53935), grey = Color::hex(0x222222);
    MeshBuilder car;
    car.bevel_box({1.8f, 0.7f, 4}, 0.1f, red)
        .cylinder(0.3f, 0.25f, 8, grey, Mat4::trs({0.9f, -0.35f, 1.3f}, Quat::angle_axis(90, Vec3::forward()), Vec3::one()));
    const MeshData& d = car.data();
    // The body is built again alone to learn how many vertices precede the wheel's, as parts are
    // stored in call order.
    size_t body = MeshBuilder().bevel_box({1.8f, 0.7f, 4}, 0.1f, red).data().positions.size();
    for (size_t i = 0; i < d.positions.size(); ++i) EXPECT_EQ(d.colors[i], i < body ? red : grey) << i;
    // The wheel's axis is turned onto x, so it reaches 0.9 + 0.25 / 2 = 1.025, while the body ends
    // at 0.9.
    EXPECT_GT(d.bounds().max.x, 0.9f + 0.12f) << "the wheel sticks out of the body";

    MeshBuilder twice;
    twice.append(d, Mat4::trs({10, 0, 0}, {}, Vec3::one()), &grey);
    ASSERT_EQ(twice.data().triangle_count(), d.triangle_count());
    for (const Color& c : twice.data().colors) EXPECT_EQ(c, grey);
    EXPECT_NEAR(twice.data().bounds().min.x, d.bounds().min.x + 10, 1e-4f);
    // Passed as not solid because two joined parts are not convex, so the outward test against the
    // mean vertex would not hold.
    expect_flat_and_outward(twice.data(), false, "appended");
}

TEST(MeshKit, CoarseCopiesKeepTheBoundsWithFewerTriangles) {
    for (const Shape& s : shapes()) {
        MeshBuilder fine, rough;
        rough.coarse();
        s.build(fine, Mat4::identity());
        s.build(rough, Mat4::identity());
        // Equality is allowed, since a plain box has no triangles to give up.
        EXPECT_LE(rough.data().triangle_count(), fine.data().triangle_count()) << s.name;
        expect_flat_and_outward(rough.data(), s.closed, std::string("coarse ") + s.name);
        // Fewer sides move a round shape's outline a little; culling keeps the fine bounds.
        Vec3 a = fine.data().bounds().max - fine.data().bounds().min;
        Vec3 b = rough.data().bounds().max - rough.data().bounds().min;
        // The small absolute term leaves room for rounding where an extent is zero, as with the
        // plane's height.
        EXPECT_NEAR(b.x, a.x, 0.2f * a.x + 1e-4f) << s.name;
        EXPECT_NEAR(b.y, a.y, 0.2f * a.y + 1e-4f) << s.name;
        EXPECT_NEAR(b.z, a.z, 0.2f * a.z + 1e-4f) << s.name;
    }
    MeshBuilder rough;
    rough.coarse().bevel_box({1, 1, 1}, 0.1f, {});
    EXPECT_EQ(rough.data().triangle_count(), 12u) << "a far bevelled box is a box";
}

}  // namespace
}  // namespace qv
