// The world's low-poly meshes (lands, traffic cars, obstacles, props, pickups, missile),
// built with the mesh kit and uploaded to one render device. Holds handles only.
#pragma once

#include <array>
#include <vector>

#include "platform/render/render_types.h"

namespace qv {

class RenderDevice;

inline constexpr int kTrafficModels = 8;
inline constexpr int kObstacleModels = 5;

// What each land template draws: one merged mesh for everything that never moves.
enum class LandKind : int {
    kSmallTown, kSmallPark, kSmallRail,
    kMidCross, kMidCrossPark,
    kBigDoubleCross, kBigBroken, kBigSand,
    kMidFarm, kBigWorks,
    kCount
};

struct LandLayout;  // where a template's holes, crossings and pads are (world_layouts)

inline constexpr float kLodDistance = 60.0f;

struct WorldAssets {
    RenderDevice* device = nullptr;  // null: every handle is none (headless without drawing)
    std::array<MeshHandle, size_t(LandKind::kCount)> land{};
    std::array<MeshHandle, kTrafficModels> car_body{};
    // Their far copies, drawn beyond kLodDistance.
    std::array<MeshHandle, size_t(LandKind::kCount)> land_far{};
    std::array<MeshHandle, kTrafficModels> car_body_far{};
    std::array<float, kTrafficModels> car_wheel_radius{};
    MeshHandle wheel;       // radius 1, width 1: scaled per car
    std::array<MeshHandle, kObstacleModels> obstacle{};
    MeshHandle cone, barrel, crate, bin, fence;  // knock-over props
    MeshHandle coin, power_box, missile;
    MaterialHandle shiny;  // pickups glow a little so they read against the road

    // Builds and uploads every mesh; a null device only clears the handles.
    void load(RenderDevice* device);
    void release();
};

// Built once on the running render system's device and rebuilt if that device changes.
WorldAssets& shared_world_assets();

}  // namespace qv
