// DDOL: keeps the object that carries it (and everything below it) across scene loads.
#pragma once

#include "platform/core/engine.h"

namespace qv {

class DDOL : public Behaviour {
public:
    void start() override { world().dont_destroy_on_load(game_object()); }
};

}  // namespace qv
