// The start-up scene's title card: the game's name over the sky, a garage car turning on
// a little stage, and a thin bar that fills while the start-up scene waits. Scene data.
#pragma once

#include "platform/core/world.h"

namespace qv {

// `seconds`: how long the bar takes to fill (the bank's sceneDelay); `car`: the garage
// car on the stage.
void build_title_card(World& w, float seconds, int car);

}  // namespace qv
