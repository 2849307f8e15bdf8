// The run scene (build index 2) and its effects hub.
#pragma once

#include "platform/core/world.h"

namespace qv {

class FxManager;
class SoundSet;

void build_run_scene(World& w, const SoundSet& sounds);
// The effects hub's sources, clips and particle effects.
void build_fx(World& w, FxManager& fx, const SoundSet& sounds);

}  // namespace qv
