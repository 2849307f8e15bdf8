// The ten garage cars as low-poly models: body, wheel, where the wheels and lights sit.
// Shared by the run's car templates and the menu's garage models.
#pragma once

#include <string>
#include <vector>

#include "platform/render/render_types.h"

namespace qv {

struct CarArt {
    MeshData body;           // everything that is not a wheel, in the car's local space
    MeshData wheel;          // one wheel, axle along x, centred
    MeshData fan;            // hover car's fan, empty otherwise
    MeshData arm;            // camper's selfie arm, empty otherwise
    std::vector<Vec3> wheel_positions;
    Vec3 brake_light_left, brake_light_right;
    Vec3 half_extents;       // the body collider
    Vec3 fan_position, arm_position;
    bool bike = false;
};

// Driving values of a garage car; the design sheet's ranges.
struct CarTuning {
    const char* name;        // shown in the garage
    const char* speciality;  // one playful line
    int price;
    float speed, acceleration, deceleration, turnSpeed, steerSpeed, maxTurnAngle, maxXR, maxZR;
};

inline constexpr int kCarCount = 10;
const CarTuning& car_tuning(int id);
CarArt build_car_art(int id);

}  // namespace qv
