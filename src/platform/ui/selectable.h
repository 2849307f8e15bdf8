// Controls: what a pointer can be over. PointerHandler is the event interface (hold
// buttons implement it); Selectable adds focus, the state tint and the squash when
// pressed. Nothing here runs per frame but the easing of that state.
#pragma once

#include "platform/core/game_object.h"
#include "platform/ui/graphic.h"

namespace qv {


struct PointerEvent {
    int pointer_id = 0;  // the touch id (the mouse's touch included)
    Vec2 position;       // window pixels from the bottom left
};

// Mixed into a component: the object becomes a control that pointers enter, leave, press
// and release. Only live components hear events.
class PointerHandler {
public:
    virtual ~PointerHandler() = default;
    virtual void on_pointer_enter(const PointerEvent&) {}
    virtual void on_pointer_exit(const PointerEvent&) {}
    virtual void on_pointer_down(const PointerEvent&) {}
    // To the control the pointer went down on, wherever it is released.
    virtual void on_pointer_up(const PointerEvent&) {}
    // Released over the control it went down on.
    virtual void on_pointer_click(const PointerEvent&) {}
};

class Selectable : public Behaviour, public PointerHandler {
public:
    bool interactable = true;
    bool navigable = true;      // arrow keys may move focus here
    Ref<Graphic> target_graphic;  // tinted by state; none: the widget on this object
    Color normal_tint{1, 1, 1, 1};
    Color focused_tint{1.08f, 1.08f, 1.08f, 1};
    Color pressed_tint{0.82f, 0.82f, 0.82f, 1};
    Color disabled_tint{0.7f, 0.7f, 0.7f, 0.55f};
    float pressed_scale = 0.92f;  // the squash while pressed, around the pivot
    bool focus_ring = true;

    bool focused() const;
    void focus();
    bool pressed() const { return (downs_ > 0 && insides_ > 0) || flash_ > 0; }
    // Enter or Space while focused.
    virtual void submit() {}

    // Eased state the canvas draws with.
    Color tint() const { return tint_; }
    float squash() const { return squash_; }
    void animate_state(float dt);

    void on_pointer_enter(const PointerEvent&) override { ++insides_; }
    void on_pointer_exit(const PointerEvent&) override { insides_ = insides_ > 0 ? insides_ - 1 : 0; }
    void on_pointer_down(const PointerEvent&) override { ++downs_; }
    void on_pointer_up(const PointerEvent&) override { downs_ = downs_ > 0 ? downs_ - 1 : 0; }
    void on_enable() override;
    void on_disable() override;
    void visit_refs(RefVisitor& v) override { v(target_graphic); }

protected:
    float flash_ = 0;  // seconds of pressed look left after a keyboard press

private:
    friend class UiSystem;
    int downs_ = 0, insides_ = 0;
    Color tint_{1, 1, 1, 1};
    float squash_ = 1;
    int slot_ = -1;
};

}  // namespace qv
