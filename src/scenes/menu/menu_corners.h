// What the task board, the gift chest and the settings corner of the menu diorama carry
// beyond their furniture: the tickets' burst, the chest's fill gauge, and the settings
// corner's radio, switches, resolution screen, four signs and suns with their animations.
// The props face their -z, as the diorama's do. Set-up time only.
#pragma once

#include <vector>

#include "platform/core/world.h"

namespace qv {

class AudioClip;
class AudioSource;
class Light;
class ParticleSystem;
class Settings;

// Tickets flying off the front of the board.
ParticleSystem& build_ticket_burst(World& w, Transform& board);

// A standing gauge beside the chest; returns its "Fill" (scaled along y from 0 to 1).
GameObject& build_gift_gauge(World& w, Transform& chest);

struct SettingsCornerProps {
    Settings* settings = nullptr;
    AudioSource* radioPlayer = nullptr;  // on "Radio", playing the menu music
    GameObject* radio = nullptr;         // named "Radio"
    GameObject* shadow = nullptr;        // tagged "Shadow"
    GameObject* pixels = nullptr;        // tagged "Pixels"
    std::vector<GameObject*> signs;      // "Facebook", "Twitter", "Youtube", "Instagram"
};

// Dresses the corner's table: Settings and its animator go on `corner` itself.
SettingsCornerProps build_settings_corner(World& w, GameObject& corner, const AudioClip* music, Light* light);

}  // namespace qv
