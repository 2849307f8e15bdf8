// Button: calls its bound handlers on a click or on Enter/Space while focused, and puts
// each press in the trace. PointerEvents: bound handlers for any pointer event.
#pragma once

#include <vector>

#include "platform/anim/handler.h"
#include "platform/ui/selectable.h"

namespace qv {

class Button : public Selectable {
public:
    // Bound by scene data, called in order on each press.
    Button& on_click(Handler h) {
        handlers_.push_back(std::move(h));
        return *this;
    }
    // What a click or Enter/Space does: trace {"ev":"press"}, then the handlers.
    void press();
    void submit() override;
    void on_pointer_click(const PointerEvent&) override { press(); }
    void visit_refs(RefVisitor& v) override;

private:
    std::vector<Handler> handlers_;
};

// Plain bound handlers for pointer events, for controls that need no class of their own.
class PointerEvents : public Behaviour, public PointerHandler {
public:
    Handler enter, exit, down, up, click;
    void on_pointer_enter(const PointerEvent&) override { enter(); }
    void on_pointer_exit(const PointerEvent&) override { exit(); }
    void on_pointer_down(const PointerEvent&) override { down(); }
    void on_pointer_up(const PointerEvent&) override { up(); }
    void on_pointer_click(const PointerEvent&) override { click(); }
    void visit_refs(RefVisitor& v) override;
};

}  // namespace qv
