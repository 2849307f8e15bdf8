// Blur image effect: while enabled, the camera on the same object is drawn blurred (a
// two-pass gaussian in the device). Switch it with set_enabled; it draws nothing itself.
#pragma once

#include "platform/core/component.h"

namespace qv {

class Camera;

class BlurEffect final : public Component {
public:
    BlurEffect() = default;
    explicit BlurEffect(float radius_pixels) : radius_(radius_pixels) {}
    BlurEffect(const BlurEffect& o) : Component(o), radius_(o.radius_) {}

    float radius() const { return radius_; }  // pixels of the view
    void set_radius(float pixels) { radius_ = pixels; }

    void on_enable() override;
    void on_disable() override;

private:
    float radius_ = 6.0f;
};

}  // namespace qv
