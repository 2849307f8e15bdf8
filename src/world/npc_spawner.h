// NPCSpawner: switched on and off with its land; shows one of its alternative character
// models, drawn afresh at every enabling, and hides it again at the disabling.
#pragma once

#include <vector>

#include "platform/core/engine.h"

namespace qv {

class NPCSpawner : public Behaviour {
public:
    std::vector<Ref<GameObject>> npcs;

    void on_enable() override;
    void on_disable() override;
    void visit_refs(RefVisitor& v) override { v(npcs); }

    int shown_index() const { return rand; }

private:
    int rand = 0;
};

}  // namespace qv
