// Slider value and its fill.
#include "platform/ui/slider.h"

#include <algorithm>
#include <cmath>

namespace qv {

// Keeps a value inside its range and shows it by moving the fill's right anchor: 3 in 0 to 4 puts
// it at 0.75.
void Slider::set_value(float v) {
    if (whole_numbers) v = std::round(v);
    value_ = std::clamp(v, min_, max_);
    apply();
}

void Slider::set_range(float lo, float hi) {
    min_ = lo;
    // An inverted range collapses to lo, where the share reads 0.
    max_ = std::max(lo, hi);
    set_value(value_);
}

void Slider::apply() {
    if (RectTransform* f = fill.get()) {
        f->anchor_min.x = 0;
        f->anchor_max.x = normalized_value();
    }
}

}  // namespace qv
