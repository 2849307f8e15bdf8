// The world's meshes. Colours are the art sheet's palette; every land is one merged mesh
// so a land in view costs one draw. Decoration is placed by a fixed seed per template.
#include "scenes/world/world_assets.h"

#include <cmath>

#include "platform/core/random.h"
#include "platform/render/mesh_kit.h"
#include "platform/render/render_device.h"
#include "platform/render/render_system.h"
#include "scenes/world/world_layouts.h"

namespace qv {

namespace {

// [SECTION] Palette

constexpr Color kAsphalt = Color::hex(0x3B3F4A);
constexpr Color kAsphaltDark = Color::hex(0x30333C);
constexpr Color kMarkWhite = Color::hex(0xF2F2F2);
constexpr Color kMarkYellow = Color::hex(0xF5C542);
constexpr Color kPavement = Color::hex(0xC9C2B5);
constexpr Color kKerb = Color::hex(0xB3AC9F);
constexpr Color kGrass = Color::hex(0x6DBE45);
constexpr Color kGrassDark = Color::hex(0x5AA83A);
constexpr Color kSand = Color::hex(0xE8D29A);
constexpr Color kSandDark = Color::hex(0xD9BF7E);
constexpr Color kBallast = Color::hex(0x8A817C);
constexpr Color kSleeper = Color::hex(0x6B4F3A);
constexpr Color kRail = Color::hex(0xB0B7BF);
constexpr Color kLeaves = Color::hex(0x3E9B47);
constexpr Color kLeavesDark = Color::hex(0x2F7D3A);
constexpr Color kTrunk = Color::hex(0x8D5A3B);
// Five entries, matched by the r.range(0, 5) in dress(); change both together.
constexpr Color kPastels[] = {Color::hex(0xF28B82), Color::hex(0xFBBC04), Color::hex(0xA7D1AB),
                              Color::hex(0xAECBFA), Color::hex(0xD7AEFB)};
constexpr Color kWindow = Color::hex(0x2B3A55);
constexpr Color kRoof = Color::hex(0x7A5C58);
constexpr Color kPit = Color::hex(0x141210);
constexpr Color kPitWall = Color::hex(0x3A322C);
constexpr Color kMud = Color::hex(0x8A6440);
constexpr Color kMudDark = Color::hex(0x6E4E31);
constexpr Color kMudWet = Color::hex(0x5A4030);
constexpr Color kRock = Color::hex(0x6F6660);
constexpr Color kRed = Color::hex(0xE53935);
constexpr Color kPole = Color::hex(0x9AA1A9);
constexpr Color kTyre = Color::hex(0x23252B);
constexpr Color kHub = Color::hex(0xC9CED6);
constexpr Color kGlass = Color::hex(0x2B3A55);
constexpr Color kLight = Color::hex(0xFFF6C8);
constexpr Color kOrange = Color::hex(0xFF8A1F);
constexpr Color kGold = Color::hex(0xFFC53D);
constexpr Color kGoldRim = Color::hex(0xC98A12);
constexpr Color kCactus = Color::hex(0x4E9A52);

// Placement without rotation or scale. The overload below scales first, then rotates, then moves.
Mat4 at(float x, float y, float z) { return Mat4::trs({x, y, z}, Quat{}, Vec3::one()); }
Mat4 at(Vec3 p, Quat r = {}, Vec3 s = Vec3::one()) { return Mat4::trs(p, r, s); }

// [SECTION] Land pieces

// Spans of [0, len) along z not covered by any of the given [a, b) ranges.
std::vector<std::pair<float, float>> open_spans(float len, std::vector<std::pair<float, float>> cuts) {
    // Takes the cuts by value because it sorts them. The sort lets one sweep along z do the work.
    std::sort(cuts.begin(), cuts.end());
    std::vector<std::pair<float, float>> out;
    float z = 0;
    for (auto [a, b] : cuts) {
        // For a length of 24 with cuts 10-14 and 12-16 this yields 0-10 and 16-24. At the second
        // cut z is already 14, past its start, so no span is added. Touching cuts leave no empty
        // span either.
        if (a > z) out.push_back({z, a});
        // The maximum keeps z from stepping back when a short cut lies inside a longer one.
        z = std::max(z, b);
    }
    if (z < len) out.push_back({z, len});
    return out;
}

// `p` is the foot of the trunk and `s` scales everything. Takes two values from r, the leaf colour
// and then the shape, so a change in that count moves all that dress() places afterwards.
void tree(MeshBuilder& b, Vec3 p, float s, Random& r) {
    b.cylinder(0.14f * s, 1.1f * s, 6, kTrunk, at(p + Vec3{0, 0.55f * s, 0}));
    Color leaf = r.value() < 0.5f ? kLeaves : kLeavesDark;
    if (r.value() < 0.5f) {
        // Both cones are centred on their height: the lower spans 1.0 to 2.8 times s and so
        // swallows the top of the trunk, which ends at 1.1.
        b.cone(0.9f * s, 1.8f * s, 7, leaf, at(p + Vec3{0, 1.9f * s, 0}));
        b.cone(0.7f * s, 1.3f * s, 7, leaf, at(p + Vec3{0, 2.6f * s, 0}));
    } else {
        b.sphere(0.85f * s, 0, leaf, at(p + Vec3{0, 1.85f * s, 0}));
    }
}

// `p` is the middle of the footprint on the ground. `face_x` is +1 or -1, the side that gets the
// windows; dress() passes the one towards the road.
void building(MeshBuilder& b, Vec3 p, Vec3 size, Color c, float face_x) {
    b.bevel_box(size, 0.12f, c, at(p + Vec3{0, size.y * 0.5f, 0}));
    b.box({size.x + 0.3f, 0.25f, size.z + 0.3f}, kRoof, at(p + Vec3{0, size.y + 0.12f, 0}));
    // Windows on the face that looks at the road.
    int floors = std::max(1, int(size.y / 1.6f));
    // One window per 1.6 units, at least one. A house 8.5 high and 5.5 deep gets 5 floors of 3
    // columns, and the columns are then spread evenly over the depth.
    int cols = std::max(1, int(size.z / 1.6f));
    for (int f = 0; f < floors; ++f)
        for (int k = 0; k < cols; ++k) {
            float y = p.y + 1.0f + float(f) * 1.6f;
            float z = p.z - size.z * 0.5f + (float(k) + 0.5f) * size.z / float(cols);
            // Each pane is 0.06 thick and centred 0.02 outside the wall, so it is sunk in a little
            // and stands 0.05 proud. Flush with the wall, the two faces would flicker.
            b.box({0.06f, 0.7f, 0.6f}, kWindow, at(p.x + face_x * (size.x * 0.5f + 0.02f), y, z));
        }
}

// `side` is the side of the road the lamp stands on, so -side makes the arm reach back over the
// road.
void lamp(MeshBuilder& b, Vec3 p, float side) {
    b.cylinder(0.06f, 3.2f, 6, kPole, at(p + Vec3{0, 1.6f, 0}));
    b.box({0.9f, 0.08f, 0.12f}, kPole, at(p + Vec3{-side * 0.4f, 3.2f, 0}));
    b.box({0.3f, 0.1f, 0.2f}, kLight, at(p + Vec3{-side * 0.8f, 3.15f, 0}));
}

// Grass (or sand), the road with its marks, sidewalks and kerbs, cut around crossings and holes.
void land_base(MeshBuilder& b, const LandLayout& L) {
    // Land space: z runs from 0 to the length, x = 0 is the middle of the road and y = 0 its
    // surface. The ground's top lies at -0.05, which is why dress() plants things at that height.
    float len = L.length;
    Color ground = L.sand ? kSand : kGrass;
    // Either side of the road only: under it a hole must open onto its pit, not grass.
    for (float s : {-1.0f, 1.0f})
        b.box({kGroundHalf - kRoadHalf, 0.1f, len}, ground, at(s * (kRoadHalf + kGroundHalf) * 0.5f, -0.1f, len * 0.5f));
    // Mown stripes (or wind ripples) across the ground, off the road.
    for (float z = 1.5f; z < len; z += 6) {
        // The stripes reach from x = 6 to the edge of the ground, with their top 0.01 above it.
        Color c = L.sand ? kSandDark : kGrassDark;
        for (float s : {-1.0f, 1.0f})
            b.box({kGroundHalf - 6, 0.01f, 2.5f}, c, at(s * (6 + (kGroundHalf - 6) * 0.5f), -0.045f, z));
    }

    // Two lists because they cut different things: holes open the road slab, crossings and the
    // rail interrupt the sidewalks. The road slab itself runs on through a crossing.
    std::vector<std::pair<float, float>> road_cuts, side_cuts;
    for (const Hole& h : L.holes) road_cuts.push_back({h.z0, h.z1});
    for (float c : L.crossings) side_cuts.push_back({c - kCrossHalf, c + kCrossHalf});
    // 1.6 to each side is the half width of the ballast bed in rail_crossing(), and dress() keeps
    // the same distance.
    if (L.rail) side_cuts.push_back({L.rail_z - 1.6f, L.rail_z + 1.6f});

    // Road slab: whole where no hole cuts it; beside a hole only the uncut part.
    const Color road = L.mud ? kMud : kAsphalt;
    for (auto [z0, z1] : open_spans(len, road_cuts))
        b.box({2 * kRoadHalf, 0.2f, z1 - z0}, road, at(0, -0.1f, (z0 + z1) * 0.5f));
    if (L.mud) {
        // A generator of its own, so the mud patches take nothing from the sequence dress() uses.
        // Each patch lies 0.001 higher than the one before, so overlapping patches do not flicker.
        Random m(L.seed * 7);
        for (int i = 0; i < 9; ++i)
            b.box({m.range(0.8f, 2.2f), 0.01f, m.range(0.8f, 2.5f)}, i % 3 ? kMudDark : kMudWet,
                  at(m.range(-2.2f, 2.2f), 0.004f + 0.001f * float(i), m.range(1.0f, len - 1.0f)));
    }
    for (const Hole& h : L.holes) {
        float zc = (h.z0 + h.z1) * 0.5f, zl = h.z1 - h.z0;
        // Fills the road left between its left edge and the hole; a hole that reaches the edge
        // leaves no strip. The test on x1 does the same on the right.
        if (h.x0 > -kRoadHalf) {
            float w = h.x0 + kRoadHalf;
            b.box({w, 0.2f, zl}, road, at(-kRoadHalf + w * 0.5f, -0.1f, zc));
        }
        if (h.x1 < kRoadHalf) {
            float w = kRoadHalf - h.x1;
            b.box({w, 0.2f, zl}, road, at(h.x1 + w * 0.5f, -0.1f, zc));
        }
        // The pit: dark walls going down, broken chunks round its rim.
        float hw = h.x1 - h.x0;
        // The walls are 1.5 high and centred at -0.85, so they span -1.6 to -0.1. The road slab is
        // 0.2 thick, so their tops end inside its thickness and no gap shows at the rim.
        b.box({hw, 0.05f, zl}, kPit, at((h.x0 + h.x1) * 0.5f, -kPitDepth, zc));
        b.box({hw, 1.5f, 0.1f}, kPitWall, at((h.x0 + h.x1) * 0.5f, -0.85f, h.z0 + 0.05f));
        b.box({hw, 1.5f, 0.1f}, kPitWall, at((h.x0 + h.x1) * 0.5f, -0.85f, h.z1 - 0.05f));
        for (float x : {h.x0 + 0.05f, h.x1 - 0.05f}) b.box({0.1f, 1.5f, zl}, kPitWall, at(x, -0.85f, zc));
        // Warning stripes round the rim, a hair above the road.
        for (float z : {h.z0 - 0.3f, h.z1 + 0.3f})
            for (float x = h.x0; x < h.x1 - 0.1f; x += 0.5f)
                b.box({std::min(0.5f, h.x1 - x), 0.01f, 0.4f}, int((x - h.x0) / 0.5f + 0.5f) % 2 ? kTyre : kMarkYellow,
                      at(x + std::min(0.25f, (h.x1 - x) * 0.5f), 0.007f, z));
        // Seeded by the hole's own place: a centre at z = 12.5 gives 1250. Holes of one land get
        // different rubble, and a hole added or moved leaves the rest of the dressing alone.
        Random r(uint64_t(zc * 100));
        for (int i = 0; i < 6; ++i) {
            float x = r.range(h.x0, h.x1);
            // The chunks go just outside the near or the far rim, half the time each.
            float z = r.value() < 0.5f ? h.z0 - 0.1f : h.z1 + 0.1f;
            b.bevel_box({r.range(0.3f, 0.7f), 0.14f, r.range(0.3f, 0.6f)}, 0.04f, kAsphaltDark, at(x, 0.02f, z));
        }
        // Boulders on the pit's bottom, kept half a unit from its ends, so a hole must be longer
        // than 1.
        for (int i = 0; i < 4; ++i)
            b.sphere(r.range(0.25f, 0.45f), 0, kRock,
                     at(r.range(h.x0, h.x1), -1.4f, r.range(h.z0 + 0.5f, h.z1 - 0.5f)));
    }

    // Marks a hair above the road: yellow edges, dashed white lanes; none over crossings or holes.
    std::vector<std::pair<float, float>> mark_cuts = road_cuts;
    // Marks stop at everything that cuts road or sidewalk, and at the pad with 0.2 to spare.
    for (auto c : side_cuts) mark_cuts.push_back(c);
    if (L.has_pad) mark_cuts.push_back({L.pad.z0 - 0.2f, L.pad.z1 + 0.2f});
    for (auto [z0, z1] : open_spans(len, mark_cuts)) {
        for (float s : {-1.0f, 1.0f})
            b.box({0.12f, 0.01f, z1 - z0}, kMarkYellow, at(s * (kRoadHalf - 0.22f), 0.005f, (z0 + z1) * 0.5f));
        // Dashes start at multiples of 3, not at the span's start, so they keep one rhythm across
        // a cut. A span from 7 to 14 gets dashes at 9-10.5 and 12-13.5; one that would not fit
        // whole is left out.
        for (float z = std::ceil(z0 / 3) * 3; z + 1.5f <= z1; z += 3)
            for (float x : {-1.03f, 1.03f}) b.box({0.12f, 0.01f, 1.5f}, kMarkWhite, at(x, 0.005f, z + 0.75f));
    }

    // Sidewalks and kerbs.
    for (auto [z0, z1] : open_spans(len, side_cuts))
        for (float s : {-1.0f, 1.0f}) {
            float zc = (z0 + z1) * 0.5f;
            // The top comes out at 0.09, the height dress() stands the lamps on. The kerb beside
            // it is 0.01 higher and begins right at the road's edge.
            b.box({kSidewalk, 0.18f, z1 - z0}, kPavement, at(s * (kRoadHalf + kSidewalk * 0.5f), 0.0f, zc));
            b.box({0.14f, 0.2f, z1 - z0}, kKerb, at(s * (kRoadHalf + 0.07f), 0.0f, zc));
        }
}

void crossing(MeshBuilder& b, float c) {
    b.box({2 * kGroundHalf, 0.2f, 2 * kCrossHalf}, kAsphalt, at(0, -0.1f, c));
    // The crossing road's own marks, a zebra each side of the junction.
    for (float x = -kGroundHalf + 1; x < kGroundHalf - 1; x += 3)
        if (std::fabs(x) > kRoadHalf + 1) b.box({1.5f, 0.01f, 0.12f}, kMarkWhite, at(x + 0.75f, 0.005f, c));
    // The stripes run from 0.25 to 1.55 beyond the junction, over the ends of the lane marks. They
    // lie at 0.006 against the marks' 0.005, so the zebra covers them without flicker.
    for (float s : {-1.0f, 1.0f})
        for (float x = -kRoadHalf + 0.4f; x < kRoadHalf - 0.2f; x += 0.9f)
            b.box({0.45f, 0.01f, 1.3f}, kMarkWhite, at(x, 0.006f, c + s * (kCrossHalf + 0.9f)));
    for (float s : {-1.0f, 1.0f})
        for (float z : {c - kCrossHalf - 0.8f, c + kCrossHalf + 0.8f})
            b.box({2.4f, 0.01f, 0.3f}, kMarkWhite, at(s * (kRoadHalf + 5), 0.006f, z));
    // Stop walls for traffic: low concrete blocks where the traffic walls stand.
    for (float s : {-1.0f, 1.0f}) {
        // 0.8 thick and centred 0.4 beyond kTrafficWallX, so the face towards the road stands
        // exactly on that line. The red blocks rest on its top at 0.9.
        b.bevel_box({0.8f, 0.9f, 2 * kCrossHalf}, 0.1f, kKerb, at(s * (kTrafficWallX + 0.4f), 0.45f, c));
        for (float z : {c - kCrossHalf + 0.6f, c + kCrossHalf - 0.6f})
            b.box({0.3f, 0.3f, 0.3f}, kRed, at(s * (kTrafficWallX + 0.4f), 1.05f, z));
    }
}

void rail_crossing(MeshBuilder& b, float zr) {
    // Built in overlapping layers: ballast up to 0.06, sleepers from 0.05 to 0.13, rails from 0.11
    // to 0.23. Each sinks slightly into the one below, so no light shows between them.
    b.box({2 * kGroundHalf, 0.16f, 3.2f}, kBallast, at(0, -0.02f, zr));
    for (float x = -kGroundHalf + 0.3f; x < kGroundHalf; x += 0.65f)
        b.box({0.24f, 0.08f, 2.6f}, kSleeper, at(x, 0.09f, zr));
    for (float dz : {-0.72f, 0.72f}) b.box({2 * kGroundHalf, 0.12f, 0.1f}, kRail, at(0, 0.17f, zr + dz));
    // Where the road crosses, a boarded deck level with the rails.
    b.box({2 * kRoadHalf, 0.2f, 2.8f}, kAsphaltDark, at(0, 0.02f, zr));
    for (float s : {-1.0f, 1.0f}) {
        float x = s * (kRoadHalf + 0.9f);
        // One post for each approach, on opposite corners: the right one stands 2.4 before the
        // rail, the left one 2.4 beyond it. Their red lamps are shifted by -s, away from the track
        // and towards whoever is coming.
        float z = zr - s * 2.4f;
        b.cylinder(0.07f, 2.6f, 6, kPole, at(x, 1.3f, z));
        // Two boards at one place, tilted 35 degrees each way, make the X.
        Quat x1 = Quat::euler(0, 0, 35), x2 = Quat::euler(0, 0, -35);
        b.box({1.1f, 0.14f, 0.04f}, kMarkWhite, at({x, 2.35f, z}, x1));
        b.box({1.1f, 0.14f, 0.04f}, kMarkWhite, at({x, 2.35f, z}, x2));
        b.box({0.6f, 0.24f, 0.18f}, kTyre, at(x, 1.85f, z));
        b.sphere(0.1f, 0, kRed, at(x - 0.18f, 1.85f, z - s * 0.1f));
        b.sphere(0.1f, 0, kRed, at(x + 0.18f, 1.85f, z - s * 0.1f));
        // Raised barrier arm, striped.
        for (int i = 0; i < 4; ++i)
            b.box({0.16f, 0.5f, 0.12f}, i % 2 ? kRed : kMarkWhite, at(x + s * 0.25f, 1.2f + 0.5f * float(i), z + s * 0.25f));
    }
}

void jump_pad(MeshBuilder& b, const Hole& p) {
    float w = p.x1 - p.x0, l = p.z1 - p.z0;
    float xc = (p.x0 + p.x1) * 0.5f;
    // A ramp that rises to a lip, striped sides, chevrons pointing up the slope.
    const float hgt = 0.6f;
    float zc = (p.z0 + p.z1) * 0.5f;
    b.wedge({w, hgt, l}, kMarkYellow, at(xc, hgt * 0.5f, zc));
    // The angle of the ramp in degrees, negative so that the far end goes up. For a pad 4 long it
    // is about -8.5.
    float slope = -std::atan2(hgt, l) * kRad2Deg;
    for (float s : {-1.0f, 1.0f}) {
        // The side pieces stand just outside the pad's width and 0.08 taller, so they edge the
        // ramp without sharing a face with it.
        b.wedge({0.12f, hgt + 0.08f, l}, kTyre, at(xc + s * (w * 0.5f + 0.06f), (hgt + 0.08f) * 0.5f, zc));
        b.box({0.14f, hgt + 0.08f, 0.14f}, kRed, at(xc + s * (w * 0.5f + 0.06f), (hgt + 0.08f) * 0.5f, p.z1 - 0.07f));
    }
    b.box({w, hgt, 0.1f}, kTyre, at(xc, hgt * 0.5f, p.z1 - 0.05f));
    for (int i = 0; i < 3; ++i) {
        // `t` is how far along the ramp a mark lies, and it serves both z and height. The middle
        // one has t = 0.45, so it sits at 0.6 * 0.45 + 0.03 = 0.3, a hair above the slope.
        float t = (float(i) + 0.35f) / 3.0f;
        for (float s : {-1.0f, 1.0f})
            b.box({w * 0.36f, 0.02f, 0.16f}, kTyre,
                  at({xc + s * w * 0.2f, hgt * t + 0.03f, p.z0 + l * t}, Quat::euler(slope, s * -30, 0)));
    }
}

void cactus(MeshBuilder& b, Vec3 p, float s) {
    b.cylinder(0.22f * s, 2.2f * s, 7, kCactus, at(p + Vec3{0, 1.1f * s, 0}));
    b.cylinder(0.14f * s, 0.8f * s, 7, kCactus, at(p + Vec3{0.38f * s, 1.2f * s, 0}));
    // The elbow reaches from the middle of the trunk to the arm, so the arm does not float.
    b.box({0.4f * s, 0.18f * s, 0.18f * s}, kCactus, at(p + Vec3{0.2f * s, 0.85f * s, 0}));
}

void palm(MeshBuilder& b, Vec3 p, Random& r) {
    // Degrees to either side. Segment i is shifted by sin(lean) * 0.7 * i and tilted by the same
    // angle, so the pieces line up; at 0.75 long on a 0.7 pitch they overlap.
    float lean = r.range(-12.0f, 12.0f);
    for (int i = 0; i < 5; ++i)
        b.cylinder(0.16f - 0.015f * float(i), 0.75f, 6, kTrunk,
                   at(p + Vec3{std::sin(lean * kDeg2Rad) * 0.7f * float(i), 0.35f + 0.7f * float(i), 0},
                      Quat::euler(0, 0, -lean)));
    Vec3 top = p + Vec3{std::sin(lean * kDeg2Rad) * 3.5f, 3.6f, 0};
    // Read the transforms from the right: a leaf is first pushed out by half its length, so that
    // its inner end is at the origin, then drooped by 20 degrees, turned by its share of the
    // circle and moved to the top.
    for (int k = 0; k < 6; ++k)
        b.box({1.8f, 0.06f, 0.45f}, k % 2 ? kLeaves : kLeavesDark,
              at(top, Quat::euler(0, float(k) * 60, -20) * Quat{}, Vec3::one()) * at(0.9f, 0, 0));
}

// Buildings, trees and street furniture either side, kept off crossings and the rail.
void dress(MeshBuilder& b, const LandLayout& L, bool town) {
    // One sequence serves the whole land, left side first, so an extra draw anywhere changes
    // everything placed after it. It is seeded here anew, which gives the fine and the coarse mesh
    // of a land the same layout.
    Random r(L.seed);
    // `half` is the thing's own half length along z, with 0.5 to spare. A tree asking with 0.8 is
    // refused within 1.6 + 0.8 + 0.5 = 2.9 of the rail.
    auto blocked = [&](float z, float half) {
        for (float c : L.crossings)
            if (std::fabs(z - c) < kCrossHalf + half + 0.5f) return true;
        if (L.rail && std::fabs(z - L.rail_z) < 1.6f + half + 0.5f) return true;
        return false;
    };
    for (float s : {-1.0f, 1.0f}) {
        // Lamps on the sidewalk.
        for (float z = 3; z < L.length; z += 12)
            if (!blocked(z, 0.2f)) lamp(b, {s * (kRoadHalf + 1.1f), 0.09f, z}, s);
        if (L.sand) {
            for (int i = 0; i < 7; ++i) {
                float z = r.range(0.5f, L.length - 0.5f);
                float x = s * r.range(6.0f, 30.0f);
                if (r.value() < 0.5f)
                    cactus(b, {x, -0.05f, z}, r.range(0.8f, 1.3f));
                else
                    palm(b, {x, -0.05f, z}, r);
            }
            // Dunes are flattened spheres sunk below the ground: one of radius 4 rises to 4 * 0.45
            // - 1.2 = 0.6.
            for (int i = 0; i < 4; ++i)
                b.sphere(r.range(2.0f, 4.0f), 1, kSandDark,
                         at({s * r.range(12.0f, 40.0f), -1.2f, r.range(0.0f, L.length)}, Quat{}, {1.6f, 0.45f, 1.0f}));
            // Sand blown over the road's edge.
            for (int i = 0; i < 3; ++i)
                b.sphere(0.6f, 0, kSand, at({s * r.range(2.3f, 2.9f), -0.25f, r.range(1.0f, L.length - 1)},
                                             Quat{}, {1.4f, 0.45f, 2.5f}));
            // A sand land is finished for this side; houses, trees and bushes belong to the green
            // ones.
            continue;
        }
        float z = 0.3f;
        // Walks along the side, and each thing placed moves z past itself, so houses in the row do
        // not overlap. Every branch must advance z, or the loop would not end.
        while (z < L.length - 0.5f) {
            // Outside a town the test stops at `town` and draws nothing from r.
            if (town && r.value() < 0.8f) {
                Vec3 size{r.range(3.5f, 6.0f), r.range(3.0f, 8.5f), r.range(3.0f, 5.5f)};
                // Refused when it would touch a crossing or the rail, or stick out over the land's
                // end into the next one. The walk then moves on by 1 and rolls afresh, possibly a
                // tree or a smaller house.
                if (blocked(z + size.z * 0.5f, size.z * 0.5f) || z + size.z > L.length) {
                    z += 1.0f;
                    continue;
                }
                // Half the house's width is added, so the front stands 1.4 behind the sidewalk
                // however wide the house is.
                float x = s * (kRoadHalf + kSidewalk + 1.4f + size.x * 0.5f);
                building(b, {x, -0.05f, z + size.z * 0.5f}, size, kPastels[r.range(0, 5)], -s);
                z += size.z + r.range(0.6f, 1.8f);
            } else {
                if (!blocked(z, 0.8f)) tree(b, {s * r.range(6.2f, 8.5f), -0.05f, z}, r.range(0.8f, 1.2f), r);
                // Advances even where the tree was refused, so a crossing just leaves a gap in the
                // row.
                z += r.range(1.8f, 3.2f);
            }
        }
        // A second, looser row of trees further out, and a few bushes.
        for (int i = 0; i < int(L.length / 4); ++i) {
            // A blocked place is skipped, not tried again: a land 40 long makes 10 attempts a side
            // and may end with fewer trees.
            float tz = r.range(0.5f, L.length - 0.5f);
            if (blocked(tz, 1.0f)) continue;
            tree(b, {s * r.range(13.0f, 45.0f), -0.05f, tz}, r.range(0.9f, 1.6f), r);
        }
        if (!town)
            for (int i = 0; i < 3; ++i) {
                float bz = r.range(1.0f, L.length - 1);
                if (!blocked(bz, 0.6f)) b.sphere(0.45f, 0, kLeavesDark, at(s * (kRoadHalf + 2.3f), 0.25f, bz));
            }
    }
    // Park benches on plain park stretches.
    if (!town && !L.sand && L.crossings.empty())
        for (float s : {-1.0f, 1.0f}) {
            // The backrest is shifted by s, to the side away from the road, so whoever sits there
            // looks at the traffic.
            float x = s * (kRoadHalf + 1.2f);
            b.box({0.4f, 0.08f, 1.4f}, kTrunk, at(x, 0.55f, 6));
            b.box({0.08f, 0.4f, 1.4f}, kTrunk, at(x + s * 0.2f, 0.8f, 6));
            for (float dz : {-0.6f, 0.6f}) b.box({0.35f, 0.45f, 0.06f}, kPole, at(x, 0.3f, 6 + dz));
        }
}

MeshData land_mesh(const LandLayout& L, bool coarse) {
    // `coarse` goes to the builder alone; the pieces and their places are the same for both
    // versions, so the swap at a distance moves nothing.
    MeshBuilder b;
    b.coarse(coarse);
    land_base(b, L);
    for (float c : L.crossings) crossing(b, c);
    if (L.rail) rail_crossing(b, L.rail_z);
    if (L.has_pad) jump_pad(b, L.pad);
    bool town = L.kind == LandKind::kSmallTown || L.kind == LandKind::kMidCross ||
                L.kind == LandKind::kBigDoubleCross || L.kind == LandKind::kBigBroken;
    dress(b, L, town);
    // The fence runs from z = 20 to 35 by fixed numbers and has to follow the layout if the broken
    // part moves. Its ten boards alternate: int(z) is 20, 21, 23, 24 and so on, whose remainders
    // by 3 are 2, 0, 2, 0, giving orange, white, orange, white.
    if (L.kind == LandKind::kBigBroken)
        // Road-works fences along the broken part.
        for (float s : {-1.0f, 1.0f})
            for (float z = 20; z < 35; z += 1.5f)
                b.box({0.1f, 0.9f, 1.3f}, int(z) % 3 ? kOrange : kMarkWhite, at(s * (kRoadHalf + 0.35f), 0.55f, z));
    return b.take();
}

// [SECTION] Traffic cars: eight silhouettes in saturated primaries. +z is the nose, the
// wheels' bottoms at y = 0; wheels are separate objects.

struct CarShape {
    // The cabin fields are 0 for the van and the bus, whose body is the whole shell; car_mesh()
    // does not read them for those kinds.
    Color paint;
    float length, width, body_h, cabin_h, cabin_len, cabin_z, wheel_r, clearance;
    int kind;  // 0 car, 1 van, 2 pickup, 3 box truck, 4 bus
};

// The row number is the model number: load() uses it for the body, its far copy and the wheel
// radius alike, so reordering rows reorders all three.
const CarShape kShapes[kTrafficModels] = {
    {Color::hex(0xE53935), 4.0f, 1.8f, 0.55f, 0.55f, 2.0f, -0.2f, 0.34f, 0.18f, 0},  // sedan
    {Color::hex(0x1E88E5), 3.4f, 1.7f, 0.6f, 0.6f, 1.9f, -0.35f, 0.32f, 0.18f, 0},   // hatchback
    {Color::hex(0xF5F5F5), 4.4f, 1.9f, 1.3f, 0.0f, 0.0f, 0.0f, 0.36f, 0.2f, 1},      // van
    {Color::hex(0x43A047), 4.6f, 1.9f, 0.6f, 0.65f, 1.5f, 0.6f, 0.4f, 0.3f, 2},      // pickup
    {Color::hex(0xFB8C00), 5.6f, 2.1f, 0.7f, 0.8f, 1.5f, 1.7f, 0.42f, 0.3f, 3},      // box truck
    {Color::hex(0xFDD835), 6.6f, 2.2f, 1.9f, 0.0f, 0.0f, 0.0f, 0.45f, 0.3f, 4},      // bus
    {Color::hex(0x8E24AA), 4.0f, 1.85f, 0.42f, 0.4f, 1.5f, -0.4f, 0.33f, 0.12f, 0},  // sports
    {Color::hex(0x00ACC1), 4.0f, 1.9f, 0.8f, 0.65f, 2.2f, -0.4f, 0.42f, 0.35f, 0},   // SUV
};

MeshData car_mesh(const CarShape& c, bool coarse) {
    MeshBuilder b;
    b.coarse(coarse);
    // Underside of the body, set so that it hides the upper part of the wheels. For the sedan:
    // 0.18 + 0.34 * 0.6 = 0.384, and the body's top is at 0.934.
    float base = c.clearance + c.wheel_r * 0.6f;
    float hl = c.length * 0.5f, hw = c.width * 0.5f;
    float top = base + c.body_h;
    b.bevel_box({c.width, c.body_h, c.length}, 0.12f, c.paint, at(0, base + c.body_h * 0.5f, 0));
    if (c.kind == 0 || c.kind == 2 || c.kind == 3) {
        Color cab = c.kind == 3 ? c.paint : c.paint;
        // The glass that follows is a little wider than the cabin, 0.88 against 0.86 of the car's
        // width, so it shows through the sides while the paint stays visible above and below.
        b.bevel_box({c.width * 0.86f, c.cabin_h, c.cabin_len}, 0.14f, cab,
                    at(0, top + c.cabin_h * 0.5f, c.cabin_z));
        // Glass all round the cabin.
        b.box({c.width * 0.88f, c.cabin_h * 0.6f, c.cabin_len * 0.85f}, kGlass,
              at(0, top + c.cabin_h * 0.5f, c.cabin_z));
    }
    if (c.kind == 1 || c.kind == 4) {
        // Windows along the sides and a windscreen.
        int n = c.kind == 4 ? 6 : 2;
        for (int i = 0; i < n; ++i) {
            // The windows share the length less 0.8 at each end. The van's two are centred at z =
            // -0.7 and 0.7, each 1.12 long, which leaves a post between them.
            float z = -hl + 0.8f + (c.length - 1.6f) * (float(i) + 0.5f) / float(n);
            for (float s : {-1.0f, 1.0f})
                b.box({0.04f, c.body_h * 0.35f, (c.length - 1.6f) / float(n) * 0.8f}, kGlass,
                      at(s * (hw + 0.01f), top - c.body_h * 0.3f, z));
        }
        b.box({c.width * 0.85f, c.body_h * 0.4f, 0.04f}, kGlass, at(0, top - c.body_h * 0.3f, hl + 0.01f));
    }
    if (c.kind == 2) {
        // Open bed with low sides.
        for (float s : {-1.0f, 1.0f})
            b.box({0.1f, 0.35f, c.length * 0.42f}, c.paint, at(s * (hw - 0.05f), top + 0.17f, -hl + c.length * 0.21f));
        // The tailgate that closes the bed. The sides take 42% of the length from the tail, so on
        // the 4.6 long pickup they end at about -0.37, short of the cabin's back at -0.15.
        b.box({c.width, 0.35f, 0.1f}, c.paint, at(0, top + 0.17f, -hl + 0.05f));
    }
    if (c.kind == 3) {
        // The box behind the cab.
        float box_len = c.length - c.cabin_len - 0.4f;
        // For the truck the box is 5.6 - 1.5 - 0.4 = 3.7 long and spans -2.7 to 1.0. The cab
        // starts at 0.95, so the two just meet.
        b.bevel_box({c.width * 1.02f, 1.6f, box_len}, 0.08f, Color::hex(0xF2F2F2),
                    at(0, top + 0.8f, -hl + box_len * 0.5f + 0.1f));
    }
    if (c.kind == 4) b.box({c.width * 0.9f, 0.08f, c.length * 0.8f}, kMarkWhite, at(0, top + 0.04f, 0));
    // Bumpers, head and tail lights.
    b.box({c.width * 0.95f, 0.18f, 0.12f}, kPole, at(0, base + 0.1f, hl + 0.04f));
    b.box({c.width * 0.95f, 0.18f, 0.12f}, kPole, at(0, base + 0.1f, -hl - 0.04f));
    for (float s : {-1.0f, 1.0f}) {
        b.box({0.3f, 0.14f, 0.05f}, kLight, at(s * (hw - 0.3f), base + c.body_h * 0.6f, hl + 0.02f));
        b.box({0.3f, 0.14f, 0.05f}, kRed, at(s * (hw - 0.3f), base + c.body_h * 0.6f, -hl - 0.02f));
    }
    return b.take();
}

MeshData wheel_mesh() {
    MeshBuilder b;
    Quat side = Quat::euler(0, 0, 90);
    b.cylinder(1.0f, 1.0f, 8, kTyre, at({0, 0, 0}, side));
    b.cylinder(0.55f, 1.06f, 8, kHub, at({0, 0, 0}, side));
    return b.take();
}

// [SECTION] Obstacles and props (origin on the ground)

MeshData obstacle_mesh(int i) {
    MeshBuilder b;
    // Each index below kObstacleModels gets a mesh from here; everything past 3 falls to the
    // drums, so a new model needs a case of its own.
    switch (i) {
        case 0:  // a striped barrier across the middle lanes
            for (int k = 0; k < 6; ++k)
                b.box({0.5f, 0.35f, 0.2f}, k % 2 ? kRed : kMarkWhite, at(-1.25f + 0.5f * float(k), 0.75f, 0));
            for (float x : {-1.3f, 1.3f}) {
                b.box({0.12f, 0.9f, 0.12f}, kPole, at(x, 0.45f, 0));
                b.box({0.5f, 0.08f, 0.5f}, kTyre, at(x, 0.04f, 0));
            }
            break;
        case 1:  // a row of cones
            for (int k = 0; k < 3; ++k) {
                float x = -0.9f + 0.9f * float(k);
                b.box({0.5f, 0.06f, 0.5f}, kOrange, at(x, 0.03f, 0));
                b.cone(0.2f, 0.7f, 8, kOrange, at(x, 0.4f, 0));
                b.cylinder(0.13f, 0.1f, 8, kMarkWhite, at(x, 0.45f, 0));
            }
            break;
        case 2:  // road-works sign on a frame
            b.box({2.4f, 1.0f, 0.1f}, kMarkYellow, at(0, 1.1f, 0));
            b.box({2.0f, 0.12f, 0.12f}, kTyre, at(0, 1.1f, 0.05f));
            for (float x : {-1.1f, 1.1f}) b.box({0.1f, 1.6f, 0.1f}, kPole, at(x, 0.8f, 0));
            b.sphere(0.12f, 0, kOrange, at(-1.1f, 1.7f, 0));
            b.sphere(0.12f, 0, kOrange, at(1.1f, 1.7f, 0));
            break;
        case 3:  // stacked crates
            b.bevel_box({0.9f, 0.9f, 0.9f}, 0.08f, kTrunk, at(-0.5f, 0.45f, 0));
            b.bevel_box({0.9f, 0.9f, 0.9f}, 0.08f, Color::hex(0xA8744F), at(0.45f, 0.45f, 0.1f));
            // The two lower crates are 0.9 high, and 1.3 less half of 0.8 is 0.9, so the third
            // rests on them.
            b.bevel_box({0.8f, 0.8f, 0.8f}, 0.08f, kTrunk, at(0, 1.3f, 0));
            break;
        default:  // oil drums
            for (int k = 0; k < 3; ++k) {
                float x = -0.7f + 0.7f * float(k);
                b.cylinder(0.32f, 0.95f, 8, k == 1 ? kRed : Color::hex(0x1E88E5), at(x, 0.475f, 0));
                b.cylinder(0.33f, 0.06f, 8, kPole, at(x, 0.7f, 0));
            }
            break;
    }
    return b.take();
}

// [SECTION] Pickups and the missile

MeshData coin_mesh() {
    MeshBuilder b;
    Quat face = Quat::euler(90, 0, 0);  // axis along z: the face looks down the road
    // Three depths, 0.08, 0.1 and 0.12, let the gold face stand out from the rim and the bar from
    // the face, on both sides of the coin.
    b.cylinder(0.36f, 0.08f, 10, kGoldRim, at({0, 0, 0}, face));
    b.cylinder(0.28f, 0.1f, 10, kGold, at({0, 0, 0}, face));
    b.box({0.08f, 0.26f, 0.12f}, kGoldRim, at(0, 0, 0));
    return b.take();
}

MeshData power_box_mesh() {
    MeshBuilder b;
    // `y` is the height of the box's middle, which leaves its bottom 0.02 above the ground.
    const float s = 0.72f, y = s * 0.5f + 0.02f;
    b.bevel_box({s, s, s}, 0.08f, Color::hex(0xFF5C8A), at(0, y, 0));
    b.box({s + 0.02f, 0.08f, s + 0.02f}, Color::hex(0xFFB300), at(0, y + s * 0.5f - 0.04f, 0));
    b.box({s + 0.02f, 0.08f, s + 0.02f}, Color::hex(0xFFB300), at(0, y - s * 0.5f + 0.04f, 0));
    // A question mark on each side: a hook of small blocks and a dot.
    const Vec3 glyph[] = {{-0.1f, 0.16f, 0}, {0, 0.2f, 0}, {0.1f, 0.16f, 0}, {0.1f, 0.06f, 0},
                          {0, 0.0f, 0},      {0, -0.08f, 0}, {0, -0.2f, 0}};
    for (int side = 0; side < 4; ++side) {
        // The one rotation both carries a block round to its side and turns it to face outwards.
        // The glyph's points are relative to the box's middle, hence the added y.
        Quat q = Quat::euler(0, 90.0f * float(side), 0);
        for (int k = 0; k < 7; ++k) {
            Vec3 p = glyph[k];
            // Entry 6 is the dot and is square. A change to the glyph has to follow in this index
            // and in the loop's 7.
            Vec3 size = k == 6 ? Vec3{0.09f, 0.09f, 0.03f} : Vec3{0.09f, 0.07f, 0.03f};
            b.box(size, kMarkWhite, at(q * Vec3{p.x, p.y + y, s * 0.5f + 0.01f}, q));
        }
    }
    return b.take();
}

MeshData missile_mesh() {
    MeshBuilder b;
    Quat along = Quat::euler(90, 0, 0);
    // Flies nose first along +z. The body spans -0.45 to 0.45 and the red tip starts exactly where
    // it ends; the orange cone points the other way and begins inside the tail.
    b.cylinder(0.12f, 0.9f, 8, Color::hex(0xDDE3EA), at({0, 0, 0}, along));
    b.cone(0.12f, 0.3f, 8, kRed, at({0, 0, 0.6f}, along));
    for (int k = 0; k < 4; ++k)
        b.box({0.02f, 0.22f, 0.22f}, kRed, at(Quat::euler(0, 0, 45.0f + 90.0f * float(k)) * Vec3{0, 0.15f, -0.35f},
                                               Quat::euler(0, 0, 45.0f + 90.0f * float(k))));
    b.cone(0.09f, 0.25f, 6, kOrange, at({0, 0, -0.55f}, Quat::euler(-90, 0, 0)));
    return b.take();
}

MeshData prop_mesh(PropKind k) {
    MeshBuilder b;
    // The sizes have to agree with the collider boxes in build_prop(): the barrel is 0.6 across
    // and 0.9 high, the bin's lid ends at 0.88, the crate is a cube of 0.8.
    switch (k) {
        case PropKind::kCone:
            b.box({0.45f, 0.05f, 0.45f}, kOrange, at(0, 0.025f, 0));
            b.cone(0.18f, 0.65f, 8, kOrange, at(0, 0.37f, 0));
            b.cylinder(0.12f, 0.1f, 8, kMarkWhite, at(0, 0.4f, 0));
            break;
        case PropKind::kBarrel:
            b.cylinder(0.3f, 0.9f, 8, kOrange, at(0, 0.45f, 0));
            for (float y : {0.3f, 0.6f}) b.cylinder(0.31f, 0.1f, 8, kMarkWhite, at(0, y, 0));
            break;
        case PropKind::kCrate:
            b.bevel_box({0.8f, 0.8f, 0.8f}, 0.06f, Color::hex(0xA8744F), at(0, 0.4f, 0));
            b.box({0.82f, 0.1f, 0.82f}, kTrunk, at(0, 0.4f, 0));
            break;
        case PropKind::kBin:
            b.bevel_box({0.55f, 0.8f, 0.55f}, 0.06f, Color::hex(0x2E7D32), at(0, 0.4f, 0));
            b.box({0.6f, 0.08f, 0.6f}, Color::hex(0x1B5E20), at(0, 0.84f, 0));
            break;
        case PropKind::kFence:  // a striped barrier section, 2 long along z
            for (float z : {-0.9f, 0.9f}) b.box({0.12f, 0.85f, 0.12f}, kPole, at(0, 0.42f, z));
            for (int i = 0; i < 4; ++i)
                b.box({0.08f, 0.3f, 0.45f}, i % 2 ? kRed : kMarkWhite, at(0, 0.6f, -0.675f + 0.45f * float(i)));
            b.box({0.5f, 0.06f, 0.3f}, kTyre, at(0, 0.03f, -0.9f));
            b.box({0.5f, 0.06f, 0.3f}, kTyre, at(0, 0.03f, 0.9f));
            break;
    }
    return b.take();
}

}  // namespace

void WorldAssets::load(RenderDevice* d) {
    // Loading twice frees the first set before its handles are overwritten. It runs while `device`
    // is still the old one, the one that owns them.
    release();
    device = d;
    // Filled before the device test, because the wheel radii are plain numbers that are good
    // without any rendering.
    for (int i = 0; i < kTrafficModels; ++i) car_wheel_radius[size_t(i)] = kShapes[i].wheel_r;
    if (!d) return;
    // Far copies with fewer faces: what lies deep in the fog costs less to draw.
    for (int i = 0; i < int(LandKind::kCount); ++i) {
        LandLayout L = land_layout(LandKind(i));
        land[size_t(i)] = d->create_mesh(land_mesh(L, false));
        land_far[size_t(i)] = d->create_mesh(land_mesh(L, true));
        // Both meshes must exist before they are tied together. From kLodDistance on, the far one
        // stands in for the near one.
        d->set_mesh_lod(land[size_t(i)], land_far[size_t(i)], kLodDistance);
    }
    for (int i = 0; i < kTrafficModels; ++i) {
        car_body[size_t(i)] = d->create_mesh(car_mesh(kShapes[i], false));
        car_body_far[size_t(i)] = d->create_mesh(car_mesh(kShapes[i], true));
        d->set_mesh_lod(car_body[size_t(i)], car_body_far[size_t(i)], kLodDistance);
    }
    wheel = d->create_mesh(wheel_mesh());
    for (int i = 0; i < kObstacleModels; ++i) obstacle[size_t(i)] = d->create_mesh(obstacle_mesh(i));
    cone = d->create_mesh(prop_mesh(PropKind::kCone));
    barrel = d->create_mesh(prop_mesh(PropKind::kBarrel));
    crate = d->create_mesh(prop_mesh(PropKind::kCrate));
    bin = d->create_mesh(prop_mesh(PropKind::kBin));
    fence = d->create_mesh(prop_mesh(PropKind::kFence));
    coin = d->create_mesh(coin_mesh());
    power_box = d->create_mesh(power_box_mesh());
    missile = d->create_mesh(missile_mesh());
    MaterialDesc md;
    // A faint golden light of its own, so what wears it stays bright in shade.
    md.emission = Color{0.32f, 0.24f, 0.05f, 1};
    shiny = d->create_material(md);
}

void WorldAssets::release() {
    // With no device nothing is destroyed and the handles keep their values.
    if (device) {
        // Emptying the handle after destroying it makes a second call harmless. An empty handle is
        // passed over.
        auto drop = [&](MeshHandle& h) {
            if (h) device->destroy_mesh(h);
            h = {};
        };
        for (auto& h : land) drop(h);
        for (auto& h : car_body) drop(h);
        for (auto& h : land_far) drop(h);
        for (auto& h : car_body_far) drop(h);
        for (auto& h : obstacle) drop(h);
        // Single meshes have to be listed by hand: one added to load() and forgotten here would
        // stay on the device.
        for (MeshHandle* h : {&wheel, &cone, &barrel, &crate, &bin, &fence, &coin, &power_box, &missile}) drop(*h);
        if (shiny) device->destroy_material(shiny);
        shiny = {};
    }
    // Marks the set as unloaded, so a further release() does nothing.
    device = nullptr;
}

WorldAssets& shared_world_assets() {
    // `loaded` is needed for a first call without a render system: device and serial would then
    // both match their empty values, load() would be skipped and the wheel radii would stay unset.
    static WorldAssets assets;
    static bool loaded = false;
    static uint64_t serial = 0;
    RenderSystem* rs = RenderSystem::find();
    RenderDevice* d = rs ? &rs->device() : nullptr;
    uint64_t now = rs ? rs->serial() : 0;
    // The serial is compared as well as the pointer, since a new device can be created at the
    // address of the old one. While neither changes, the same set is returned.
    if (!loaded || assets.device != d || serial != now) {
        serial = now;
        // The old device is gone with its meshes: forget them rather than destroy twice.
        assets.device = nullptr;
        assets = WorldAssets{};
        assets.load(d);
        loaded = true;
    }
    return assets;
}

}  // namespace qv
