// NPCSpawner.
#include "world/npc_spawner.h"

namespace qv {

// Draws an index at enabling and keeps it in rand, so that disabling hides the same model it
// showed.
void NPCSpawner::on_enable() {
    if (npcs.empty()) return;
    rand = rng().range(0, int(npcs.size()));
    if (GameObject* m = npcs[size_t(rand)].get()) m->set_active(true);
}

void NPCSpawner::on_disable() {
    if (size_t(rand) < npcs.size())
        if (GameObject* m = npcs[size_t(rand)].get()) m->set_active(false);
}

}  // namespace qv
