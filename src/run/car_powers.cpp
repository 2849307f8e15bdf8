// CarController: the powers a box gives and the HUD fires, and the jump that jump pads
// share. While IsJumping (a jump or a flight) the car cannot die and leaves no skids.
#include "hud/fx_manager.h"
#include "platform/anim/animator.h"
#include "platform/core/trace.h"
#include "run/car_controller.h"

namespace qv {

namespace {
void trace_power(int id, const char* what) {
    Trace& t = trace();
    if (!t.enabled()) return;
    JsonLine l = t.begin("power");
    l.integer("id", id).str("what", what);
    t.emit(l);
}
}  // namespace

void CarController::UsePowerUp() {
    trace_power(selectedPow, "use");
    switch (selectedPow) {
        case 1: Jump(); break;
        default: break;
    }
    hasPower = false;
}

// [SECTION] Jump

void CarController::Jump() {
    if (DontDie || !IsAlive || IsJumping) return;
    IsJumping = true;
    canXlr8 = false;
    if (bodyAnim) bodyAnim->set_trigger("Jump");
    if (FxManager::fxMan) FxManager::fxMan->PlayJumpSound();
    DisableSkids();
    scheduler().invoke(this, &CarController::EndJump, "EndJump", 1.17f);
    game_object().set_layer(only_side_layer_);
}

void CarController::EndJump() {
    IsJumping = false;
    canXlr8 = true;
    EnableSkids();
    game_object().set_layer(player_layer_);
}

}  // namespace qv
