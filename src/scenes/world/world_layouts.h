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

enum class PropKind : int { kCone, kBarrel, kCrate, kBin, kFence };

struct PropSpot {
    PropKind kind;
    Vec3 pos;
};

// Who crosses at a spot: each group is a spawner's set of alternative models.
enum class CritterGroup : int { kFarm, kPoultry, kPets, kPeople, kWorkers };

// A crossing spot: the spawner stands at `pos` on the road; its models pace across it
// between fences at x = -pen and x = pen, which their line test sees.
struct NpcSpot {
    Vec3 pos;
    CritterGroup group;
    float pen;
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
    // Hazards and dressing that the hazards add.
    std::vector<NpcSpot> npcs;
    std::vector<Vec3> road_trees;      // trunks on the sidewalk, crowns over the road ("Tree")
    bool mud = false;                  // a dirt road through farmland: a mud biome
    bool works = false;                // road works: a saw in a slot across the road at saw_z
    float saw_z = 0;
    std::vector<Vec3> mortars;         // lob bombs over the road; x < 0 fires towards +x
    std::vector<Vec3> beacons;         // turning warning lights
    uint32_t seed = 1;                 // decoration placement
};

const LandLayout& land_layout(LandKind kind);

}  // namespace qv
