// The storage notice's look: a dark strip at the top of the screen over every scene.
#pragma once

#include "platform/core/world.h"

namespace qv {

class StorageNotice;

// Hangs the notice under `owner` (an object that survives scene loads).
StorageNotice& build_storage_notice(World& w, GameObject& owner);

}  // namespace qv
