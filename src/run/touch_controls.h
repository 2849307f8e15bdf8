// A hold button: held while a pointer is over it, so a finger can slide between buttons.
#pragma once

#include "platform/core/engine.h"
#include "platform/ui/selectable.h"

namespace qv {

class TouchControls : public Behaviour, public PointerHandler {
public:
    bool pressed = false;

    // A touch that begins over the control enters it first, so down needs no handler.
    void on_pointer_enter(const PointerEvent&) override { pressed = true; }
    void on_pointer_exit(const PointerEvent&) override { pressed = false; }
    void on_pointer_up(const PointerEvent&) override { pressed = false; }

    void update() override;
};

}  // namespace qv
