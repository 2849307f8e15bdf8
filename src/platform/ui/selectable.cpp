// Control state and presses.
#include "platform/ui/selectable.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/ui_system.h"

namespace qv {

// Eases a control's tint and squash toward the look its state calls for, and keeps it registered
// with the UI system while enabled.
bool Selectable::focused() const {
    UiSystem* ui = UiSystem::find();
    return ui && ui->focus() == this;
}

void Selectable::focus() {
    if (UiSystem* ui = UiSystem::find()) ui->set_focus(this);
}

void Selectable::animate_state(float dt) {
    flash_ = std::max(0.0f, flash_ - dt);
    Color want = !interactable ? disabled_tint : pressed() ? pressed_tint : focused() ? focused_tint : normal_tint;
    // Capped at 1 so a long frame lands on the target instead of passing it: dt 0.1 gives 1.8,
    // used as 1.
    float k = std::min(1.0f, dt * 18.0f);
    tint_ = {tint_.r + (want.r - tint_.r) * k, tint_.g + (want.g - tint_.g) * k, tint_.b + (want.b - tint_.b) * k,
             tint_.a + (want.a - tint_.a) * k};
    float s = interactable && pressed() ? pressed_scale : 1.0f;
    squash_ += (s - squash_) * std::min(1.0f, dt * 25.0f);
    if (std::fabs(squash_ - s) < 1e-3f) squash_ = s;
}

void Selectable::on_enable() {
    tint_ = interactable ? normal_tint : disabled_tint;
    squash_ = 1;
    if (UiSystem* ui = UiSystem::find()) ui->add_selectable(*this);
}

void Selectable::on_disable() {
    // A disabled control hears no pointer events, so counts left standing could show it pressed on
    // its return.
    downs_ = insides_ = 0;
    flash_ = 0;
    if (UiSystem* ui = UiSystem::find()) ui->remove_selectable(*this);
}

}  // namespace qv
