// The storage notice's look: a dark strip at the top of the screen over every scene.
#pragma once

#include "platform/core/world.h"

namespace qv {

class SoundSet;
class StorageNotice;

// Hangs the notice under `owner` (an object that survives scene loads); its sound comes
// from `sounds` when given.
StorageNotice& build_storage_notice(World& w, GameObject& owner, const SoundSet* sounds = nullptr);

}  // namespace qv
