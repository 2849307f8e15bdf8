// A small street built from components the way scene data builds them: road, grass,
// pastel blocks, trees, a car, coins, smoke, sparks and a coin burst, one warm sun with
// soft shadows and fog. The rendered-scene test samples it; people look at its picture.
#pragma once

#include "platform/core/world.h"
#include "platform/render/camera.h"
#include "platform/render/particle_system.h"
#include "platform/render/render_system.h"

namespace qv::test {

// World points whose pixels the rendered-scene test checks.
struct TestScenePoints {
    Vec3 shadowed;      // sidewalk in the tower's shadow
    Vec3 lit;           // the same sidewalk in the sun
    Vec3 grass;         // open grass in the sun
    Vec3 lit_box_top;   // the top face of a yellow block
    Vec3 far_box;       // a dark box deep in the fog
    Vec3 near_dark;     // the same dark material close by
};

struct TestScene {
    Camera* camera = nullptr;
    ParticleSystem* smoke = nullptr;
    ParticleSystem* sparks = nullptr;
    ParticleSystem* coins = nullptr;
    TestScenePoints points;
};

// Builds into the current scene of `world`; `rs` makes the meshes and materials.
TestScene build_test_scene(World& world, RenderSystem& rs);

}  // namespace qv::test
