// The rewarded video's look: a full-screen card over every scene, above the loading cover.
#pragma once

#include "platform/core/world.h"

namespace qv {

class SoundSet;
class VideoPanel;

// Hangs the panel under `owner` (an object that survives scene loads).
VideoPanel& build_video_panel(World& w, GameObject& owner, const SoundSet* sounds);

}  // namespace qv
