// The eight land templates. Every land keeps its first unit and the strip 6 to 21 units
// in clear of holes and pads: power boxes stand at the origin and coins in that strip.
#include "scenes/world/world_layouts.h"

namespace qv {

namespace {

LandLayout base(LandKind kind, const char* name, char size, float length) {
    LandLayout l;
    l.kind = kind;
    l.name = name;
    l.size = size;
    l.length = length;
    return l;
}

std::vector<LandLayout> make_layouts() {
    std::vector<LandLayout> l(static_cast<size_t>(LandKind::kCount));
    auto& town = l[size_t(LandKind::kSmallTown)];
    town = base(LandKind::kSmallTown, "Small_Town", 'S', 12);
    town.npcs = {{{0, 0, 9}, CritterGroup::kPeople, 4.6f}};
    town.seed = 11;
    auto& park = l[size_t(LandKind::kSmallPark)];
    park = base(LandKind::kSmallPark, "Small_Park", 'S', 12);
    park.npcs = {{{0, 0, 7}, CritterGroup::kPets, 4.6f}};
    park.road_trees = {{-4.2f, 0, 3}, {4.2f, 0, 10.5f}};
    park.seed = 12;
    auto& rail = l[size_t(LandKind::kSmallRail)];
    rail = base(LandKind::kSmallRail, "Small_Rail", 'S', 12);
    rail.rail = true;
    rail.rail_z = 4.5f;
    rail.seed = 13;

    auto& cross = l[size_t(LandKind::kMidCross)];
    cross = base(LandKind::kMidCross, "Mid_Cross", 'M', 24);
    cross.crossings = {12};
    cross.obstacle_spots = {{-1.6f, 0, 3.5f}, {1.6f, 0, 22}, {0.5f, 0, 4}};
    cross.props = {{PropKind::kCone, {2.5f, 0, 7.5f}},   {PropKind::kCone, {-2.5f, 0, 16.5f}},
                   {PropKind::kBin, {3.6f, 0.09f, 8}},   {PropKind::kBin, {-3.6f, 0.09f, 16}},
                   {PropKind::kCrate, {8, 0, 8.2f}},    {PropKind::kBarrel, {-8, 0, 15.8f}},
                   // In the crossing's lanes, for its traffic to knock over.
                   {PropKind::kCone, {-9, 0, 10.5f}},  {PropKind::kCone, {9.5f, 0, 13.5f}}};
    cross.seed = 21;
    auto& cpark = l[size_t(LandKind::kMidCrossPark)];
    cpark = base(LandKind::kMidCrossPark, "Mid_CrossPark", 'M', 24);
    cpark.crossings = {14};
    cpark.obstacle_spots = {{0, 0, 3}, {-1.5f, 0, 22.5f}, {1.5f, 0, 4.5f}};
    cpark.props = {{PropKind::kBarrel, {2.6f, 0, 9.5f}}, {PropKind::kBarrel, {2.6f, 0, 18.5f}},
                   {PropKind::kCone, {-2.6f, 0, 10}},     {PropKind::kCrate, {-6, 0, 18.3f}},
                   {PropKind::kCrate, {6.5f, 0, 9.8f}}};
    cpark.npcs = {{{0, 0, 5}, CritterGroup::kPeople, 4.6f}};
    cpark.road_trees = {{-4.2f, 0, 20}, {4.2f, 0, 21.5f}};
    cpark.seed = 22;

    auto& dbl = l[size_t(LandKind::kBigDoubleCross)];
    dbl = base(LandKind::kBigDoubleCross, "Big_DoubleCross", 'B', 36);
    dbl.crossings = {10, 27};
    dbl.obstacle_spots = {{1.6f, 0, 3}, {-1.6f, 0, 18}, {0, 0, 33}};
    dbl.props = {{PropKind::kCone, {2.5f, 0, 5.8f}},  {PropKind::kCone, {-2.5f, 0, 14.2f}},
                 {PropKind::kBin, {3.6f, 0.09f, 22.5f}}, {PropKind::kCrate, {-7, 0, 31.2f}},
                 {PropKind::kBarrel, {2.5f, 0, 31.5f}}, {PropKind::kCone, {-2.5f, 0, 22.8f}},
                 {PropKind::kCone, {-9, 0, 8.5f}},      {PropKind::kBarrel, {9, 0, 28.5f}}};
    dbl.seed = 31;

    // Holes beyond the coin strip, a pad in the middle lane just before them.
    auto& broken = l[size_t(LandKind::kBigBroken)];
    broken = base(LandKind::kBigBroken, "Big_Broken", 'B', 36);
    broken.holes = {{-kRoadHalf, -0.4f, 25, 31}, {0.4f, kRoadHalf, 28.5f, 34}};
    broken.has_pad = true;
    broken.pad = {-0.9f, 0.9f, 21.8f, 23.6f};
    broken.seed = 32;

    auto& sand = l[size_t(LandKind::kBigSand)];
    sand = base(LandKind::kBigSand, "Big_Sand", 'B', 36);
    sand.sand = true;
    sand.seed = 33;

    // Farmland: a muddy road between pens and a country lane across it; cows and sheep
    // cross before the lane, hens and ducks after it.
    auto& farm = l[size_t(LandKind::kMidFarm)];
    farm = base(LandKind::kMidFarm, "Mid_Farm", 'M', 24);
    farm.mud = true;
    farm.crossings = {12};
    farm.obstacle_spots = {{1.6f, 0, 21.5f}, {-1.6f, 0, 3}};
    farm.npcs = {{{0, 0, 6.5f}, CritterGroup::kFarm, 5.2f}, {{0, 0, 18.5f}, CritterGroup::kPoultry, 5.2f}};
    farm.props = {{PropKind::kFence, {-5.2f, 0, 1.5f}}, {PropKind::kCrate, {-2.4f, 0, 23}}};
    farm.road_trees = {{4.2f, 0, 22.5f}};
    farm.seed = 41;

    // Road works: workers cross, a saw runs in a slot across the road, mortars lob bombs
    // over it, and warning beacons turn; a jump pad clears the slot.
    auto& works = l[size_t(LandKind::kBigWorks)];
    works = base(LandKind::kBigWorks, "Big_Works", 'B', 36);
    works.crossings = {12};
    works.obstacle_spots = {{-1.6f, 0, 17}, {1.6f, 0, 18.5f}, {1.6f, 0, 6}};
    works.works = true;
    works.saw_z = 27;
    works.has_pad = true;
    works.pad = {-2.6f, -1.0f, 22.6f, 24.4f};  // in the left lane: a way over the saw
    works.npcs = {{{0, 0, 3.5f}, CritterGroup::kWorkers, 4.6f}};
    works.mortars = {{-6, 0, 31}, {6, 0, 33.5f}};
    works.beacons = {{-3.6f, 0.09f, 25}, {3.6f, 0.09f, 29}, {-3.6f, 0.09f, 34}};
    works.props = {{PropKind::kBarrel, {2.6f, 0, 22}}, {PropKind::kCone, {-2.6f, 0, 21.5f}},
                   {PropKind::kCone, {-2.6f, 0, 30.5f}}, {PropKind::kFence, {2.8f, 0, 31}}};
    works.seed = 42;
    return l;
}

}  // namespace

const LandLayout& land_layout(LandKind kind) {
    static const std::vector<LandLayout> layouts = make_layouts();
    return layouts[size_t(kind)];
}

}  // namespace qv
