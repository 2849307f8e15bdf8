// The menu diorama's task board, gift chest and settings corner: their models, colliders,
// particle effects and the settings corner's own switch animations. Each is built under a
// root the menu scene places; its front faces the root's +z. Set-up time only.
#pragma once

#include <vector>

#include "platform/core/world.h"

namespace qv {

class ParticleSystem;
class Settings;

struct TaskBoardProps {
    GameObject* root = nullptr;
    ParticleSystem* ticketPs = nullptr;  // tickets flying off the board
};

struct GiftChestProps {
    GameObject* chest = nullptr;  // tagged "Gift", with its collider; "Lid" and "Gauge" inside
    GameObject* lid = nullptr;    // hinged at the back edge: rotate about x to open
    ParticleSystem* coins = nullptr;
};

struct SettingsCornerProps {
    Settings* settings = nullptr;
    GameObject* radio = nullptr;   // named "Radio"
    GameObject* shadow = nullptr;  // tagged "Shadow"
    GameObject* pixels = nullptr;  // tagged "Pixels"
    std::vector<GameObject*> signs;  // "Facebook", "Twitter", "Youtube", "Instagram"
};

TaskBoardProps build_task_board(World& w, Transform& root);
GiftChestProps build_gift_chest(World& w, Transform& root);
SettingsCornerProps build_settings_corner(World& w, Transform& root);

}  // namespace qv
