// Slider: a value within a range shown as a bar whose fill spans the value's share.
#pragma once

#include "platform/core/game_object.h"
#include "platform/ui/rect_transform.h"

namespace qv {

// A value within a range shown as a bar: `fill` spans the value's share of its parent.
class Slider : public Behaviour {
public:
    float value() const { return value_; }
    void set_value(float v);
    float min_value() const { return min_; }
    float max_value() const { return max_; }
    void set_range(float min_value, float max_value);
    float normalized_value() const { return max_ > min_ ? (value_ - min_) / (max_ - min_) : 0.0f; }
    bool whole_numbers = false;
    Ref<RectTransform> fill;

    void awake() override { apply(); }
    void visit_refs(RefVisitor& v) override { v(fill); }

private:
    void apply();
    float value_ = 0, min_ = 0, max_ = 1;
};

}  // namespace qv
