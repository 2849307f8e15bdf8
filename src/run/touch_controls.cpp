// TouchControls: grows to 1.2 while held.
#include "run/touch_controls.h"

namespace qv {

void TouchControls::update() {
    float s = pressed ? 1.2f : 1.0f;
    Transform& t = transform();
    if (t.local_scale().x != s) t.set_local_scale({s, s, s});
}

}  // namespace qv
