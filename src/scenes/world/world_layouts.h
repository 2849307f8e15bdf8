// Where things stand on each land template: length, crossing roads, holes, jump pad, rail,
// obstacle spots and knock-over props. Shared by the meshes and the templates so that the
// picture and the colliders agree. Land-local: origin at the start, road along +z.
#pragma once

#include <vector>

#include "platform/core/math.h"
#include "scenes/world/world_assets.h"

namespace qv {

// The run's geometry.
inline constexpr float kRoadHalf = 3.1f;        // side walls stand here
inline constexpr float kSidewalk = 1.6f;        // beyond the walls
inline constexpr float kGroundHalf = 70.0f;     // grass to either side
inline constexpr float kCrossHalf = 3.0f;       // a crossing road is 6 wide
inline constexpr float kSpawnX = 18.0f;         // traffic spawn points
inline constexpr float kTrafficWallX = 22.0f;   // traffic sleeps here
inline constexpr float kPitDepth = 1.6f;        // how far a hole goes down (its drawn floor)

struct Hole {
    float x0, x1, z0, z1;
};

enum class PropKind : int { kCone, kBarrel, kCrate, kBin };

struct PropSpot {
    PropKind kind;
    Vec3 pos;
};

struct LandLayout {
    LandKind kind;
    const char* name;
    char size;  // 'B', 'M' or 'S': the pool list it joins
    float length;
    std::vector<float> crossings;  // z of crossing roads (one spawner serves them all)
    std::vector<Hole> holes;
    bool has_pad = false;
    Hole pad{};                    // the jump pad's footprint
    bool rail = false;
    float rail_z = 0;
    bool sand = false;
    std::vector<Vec3> obstacle_spots;  // where the land's one obstacle may stand
    std::vector<PropSpot> props;       // knocked about, put back at each laying
    uint32_t seed = 1;                 // decoration placement
};

const LandLayout& land_layout(LandKind kind);

}  // namespace qv
