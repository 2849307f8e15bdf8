// PoolWarmer: scene glue made right after the pool. At creation it tops the coin and
// power-box lists up to the scene's counts through the pool's own growth, so the run
// never has to grow them. Does nothing after that.
#pragma once

#include "platform/core/engine.h"

namespace qv {

class PoolWarmer : public Behaviour {
public:
    int coins = 64;
    int powerBoxes = 24;
    void awake() override;
};

}  // namespace qv
