// The EventSystem view forwards to the running UiSystem.
#include "platform/ui/event_system.h"

#include "platform/core/log.h"
#include "platform/ui/ui_system.h"

namespace qv {

// Queries and requests look the UiSystem up afresh through UiSystem::find(), so this one shared
// view keeps no pointer or state of its own.
EventSystem& EventSystem::current() {
    static EventSystem view;
    return view;
}

void EventSystem::set_selected(GameObject* obj) {
    UiSystem* ui = UiSystem::find();
    if (!ui) return;
    // An object without a Selectable leaves s null, so after the log line it reaches set_focus
    // exactly as a null object does.
    Selectable* s = obj ? obj->get_component<Selectable>() : nullptr;
    if (obj && !s) debug_log("Focus asked for %s, which is no control", obj->name().c_str());
    ui->set_focus(s);
}

GameObject* EventSystem::selected() const {
    UiSystem* ui = UiSystem::find();
    Selectable* s = ui ? ui->focus() : nullptr;
    return s ? &s->game_object() : nullptr;
}

bool EventSystem::is_pointer_over_ui(int touch_id) const {
    UiSystem* ui = UiSystem::find();
    return ui && ui->pointer_over_ui(touch_id);
}

}  // namespace qv
