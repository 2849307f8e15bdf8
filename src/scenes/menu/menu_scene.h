// The menu scene: a small diorama around the garage's turntable, the camera rig that
// moves between its views, and the menu's interface.
#pragma once

#include <memory>

namespace qv {

class CarsManager;
class MenuManager;
class MenuUIManager;
class SoundSet;
class World;

// How the menu starts a run by itself (command line): never, on the first visit only,
// or on every visit (a bot playing runs back to back).
enum class MenuAutoPlay { kNever, kFirstVisit, kEveryVisit };

struct MenuSceneOptions {
    MenuAutoPlay auto_play = MenuAutoPlay::kNever;
    // Set once the menu has started a run by itself; shared by every visit of one game.
    std::shared_ptr<bool> auto_played = std::make_shared<bool>(false);
    int forced_car = -1;  // drive this car whatever the garage has selected
    bool open_floopy = false;  // fly to the Floopy arcade as the menu starts
};

struct MenuScene {
    MenuManager* manager = nullptr;
    MenuUIManager* ui = nullptr;
};

MenuScene build_menu_scene(World& w, const SoundSet& sounds, const MenuSceneOptions& options);

// The interface on its canvas, tagged "UI", with MenuUIManager, its animator and sounds;
// its buttons call `menu` and `garage`.
MenuUIManager& build_menu_ui(World& w, const SoundSet& sounds, MenuManager& menu, CarsManager& garage);

}  // namespace qv
