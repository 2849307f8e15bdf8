// The hazards' art: crossing animals and pedestrians (meshes, their step and death
// animations), the train, the helicopter and its rocket, road saws, mortars and their
// bombs, fences and roadside trees. Handles only; made once per render device.
#pragma once

#include <array>

#include "platform/anim/animator_controller.h"
#include "platform/render/render_types.h"

namespace qv {

class RenderDevice;

enum class CritterKind : int {
    kCow, kSheep, kPig, kDog, kChicken, kDuck,  // animals, each with a cry of its own
    kWalker, kLady, kWorker,                    // pedestrians: the people voices
    kCount
};
inline constexpr int kCritterKinds = int(CritterKind::kCount);

// How a kind is put together: a ground shadow on the root (what cameras see, so the
// root hears "becoming visible"); torso, head, legs and arms below "Body".
struct CritterShape {
    const char* name;
    const char* voice;  // clip name; null for people
    Vec3 box;           // trigger size; its bottom on the ground
    float step;         // how far one "Move" carries it
    float step_time;    // seconds a step takes
    float swing;        // leg swing, degrees
    int legs;           // 2 or 4
    Vec3 hip;           // front-right hip; the others mirror it (and go back for four legs)
    float leg_len;
    bool arms;
};
const CritterShape& critter_shape(CritterKind k);
// "Idle", "Move" (one step, carried by root motion) and "Dead" (falls over).
ControllerPtr critter_controller(CritterKind k);
// The jump pad's spring: "Idle" and "JumpPad".
ControllerPtr jump_pad_controller();

struct HazardAssets {
    uint64_t serial = 0;  // the render system whose device holds these
    std::array<MeshHandle, kCritterKinds> critter_body{}, critter_leg{}, critter_arm{};
    MeshHandle critter_shadow;
    MeshHandle locomotive, wagon, train_lamp;
    MeshHandle heli_body, heli_rotor, heli_tail_rotor, rocket;
    MeshHandle saw, saw_slot, bomb, mortar, fence, road_tree, pad_plate, beacon_post;
    MaterialHandle glow;        // emissive: the train's lamp, the mortar's fuse
    MaterialHandle heli_main;   // the helicopter as it is
    MaterialHandle heli_glass;  // the same, see-through
    MaterialHandle shadow;      // dark, soft, unlit
};

// Built on the running render system's device; all handles none without one.
const HazardAssets& shared_hazard_assets();

}  // namespace qv
