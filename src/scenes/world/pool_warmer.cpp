// PoolWarmer: take what the scene wants in play at once, then give it all back.
#include "scenes/world/pool_warmer.h"

#include <vector>

#include "world/my_pool_new.h"

namespace qv {

void PoolWarmer::awake() {
    MyPoolNew* pool = MyPoolNew::poolNew;
    if (!pool) return;
    bool grow = pool->canGrow;
    pool->canGrow = true;
    std::vector<GameObject*> taken;
    for (int i = 0; i < coins; ++i)
        if (GameObject* c = pool->GetCoin()) {
            c->set_active(true);
            taken.push_back(c);
        }
    for (int i = 0; i < powerBoxes; ++i)
        if (GameObject* b = pool->GetPower()) {
            b->set_active(true);
            taken.push_back(b);
        }
    for (GameObject* o : taken) o->set_active(false);
    pool->canGrow = grow;
}

}  // namespace qv
