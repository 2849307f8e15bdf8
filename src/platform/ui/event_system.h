// EventSystem: what game code asks of the interface's event routing: the focused
// control and whether a touch is over the interface. A view of the running UiSystem;
// with none running it answers "nothing" and ignores requests.
#pragma once

#include "platform/core/game_object.h"

namespace qv {

class EventSystem {
public:
    static EventSystem& current();

    // Focuses the control on `obj` (its Selectable); null clears the focus.
    void set_selected(GameObject* obj);
    GameObject* selected() const;
    // Whether that touch (Input's id) is over a widget that takes pointers.
    bool is_pointer_over_ui(int touch_id) const;
};

}  // namespace qv
