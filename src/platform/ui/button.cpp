// Presses: the trace line first, then the handlers in the order they were bound.
#include "platform/ui/button.h"

#include "platform/core/trace.h"

namespace qv {

void Button::press() {
    if (!interactable || !is_active_and_enabled()) return;
    Trace& t = trace();
    if (t.enabled()) {
        char path[256];
        JsonLine l = t.begin("press");
        l.str("obj", object_path(game_object(), path, sizeof path));
        t.emit(l);
    }
    // The size is read anew each round, so a handler bound by an earlier one runs in the same
    // press.
    for (size_t i = 0; i < handlers_.size(); ++i) handlers_[i]();
}

void Button::submit() {
    if (!interactable) return;
    // Set only on this path; a pointer click goes straight to press(), which repeats the
    // interactable check.
    flash_ = 0.12f;
    press();
}

void Button::visit_refs(RefVisitor& v) {
    // The base class visits its own references first; the handlers add theirs.
    Selectable::visit_refs(v);
    for (Handler& h : handlers_) h.visit_refs(v);
}

void PointerEvents::visit_refs(RefVisitor& v) {
    enter.visit_refs(v);
    exit.visit_refs(v);
    down.visit_refs(v);
    up.visit_refs(v);
    click.visit_refs(v);
}

}  // namespace qv
