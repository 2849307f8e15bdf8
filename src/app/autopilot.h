// A bot that drives runs through the same keys a player presses: throttle held, steering
// towards the lane with the most room ahead. Soak tests, demos and benchmarks use it.
#pragma once

#include "platform/core/game_object.h"
#include "platform/input/input.h"

namespace qv {

class CarController;

class Autopilot final : public InputDevice {
public:
    void poll(Input& in) override;

private:
    float room_ahead(Vec3 from, float x) const;
    Ref<CarController> car_;
    int scene_ = -1;
    int search_wait_ = 0;
    float target_x_ = 0;
    bool left_ = false, right_ = false, up_ = false;
};

}  // namespace qv
