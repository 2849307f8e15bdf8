// Floopy's scene data: the little world the game runs in (sky, pipe pairs, ground, the
// bird), the camera that films it into a texture for the menu arcade's screen, the coin
// shower out of the arcade, and the on-screen panel of the arcade view (play button and
// how-to panel). The menu scene calls it with its own objects.
#pragma once

// The arcade screen's picture, in the arcade's units: portrait, as the game is played.
inline constexpr float kFloopyScreenHeight = 1.04f;

#include "platform/core/math.h"
#include "platform/render/render_types.h"

namespace qv {

class Camera;
class Floopy;
class GameObject;
class Light;
class MenuManager;
class MenuUIManager;
class Transform;
class World;

struct FloopyLinks {
    MenuManager* menuMan = nullptr;
    MenuUIManager* menuUI = nullptr;
    Light* light = nullptr;            // the menu's light
    GameObject* backButton = nullptr;  // the menu's back button
    GameObject* canvas = nullptr;      // the menu's interface, where the arcade's panel goes
    GameObject* cabinet = nullptr;     // the arcade; its front faces -z
    GameObject* screen = nullptr;      // the arcade's screen: it is given the picture
    Camera* menu_camera = nullptr;     // kept from drawing the game's world
    Vec3 studio_position{0, -200, 0};  // where the game's world sits, out of the menu's sight
    bool open_view = false;            // fly to the arcade as the menu starts
};

struct FloopyArcade {
    Floopy* game = nullptr;
    GameObject* root = nullptr;     // the game's world
    Camera* camera = nullptr;       // films it into `target`
    GameObject* panel = nullptr;    // the arcade view's on-screen panel
    TextureHandle target;
    int layer = 0;                  // the game's own layer, for drawing and physics
};

// World units per local unit of the game: its root's scale.
inline constexpr float kFloopyScale = 2.5f;
// The part of the game's world the camera films, local units.
inline constexpr float kFloopyViewLeft = -0.235f, kFloopyViewRight = 0.345f;
inline constexpr float kFloopyViewBottom = -0.52f, kFloopyViewTop = 0.40f;

FloopyArcade build_floopy_arcade(World& w, const FloopyLinks& links);

}  // namespace qv
