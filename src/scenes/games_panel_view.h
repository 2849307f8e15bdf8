// The games service's prompt and leaderboard screen: over every scene, under the video.
#pragma once

#include "platform/core/world.h"

namespace qv {

class GamesPanel;
class SoundSet;

// Hangs both under `owner` (an object that survives scene loads).
GamesPanel& build_games_panel(World& w, GameObject& owner, const SoundSet* sounds);

}  // namespace qv
