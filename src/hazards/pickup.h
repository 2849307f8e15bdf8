// Pickup: animates a coin or a power box (spin, a coin's pulse and magnet pull, a box's
// spin-up when the car touches it). Collecting is the car body's job, not this one's.
#pragma once

#include "platform/core/engine.h"

namespace qv {

class Pickup : public Behaviour {
public:
    bool IsCoin = false;
    float rotSpeed = 20;  // degrees per second about the world's vertical axis

    void awake() override;
    void start() override;
    void on_enable() override;
    void update() override;
    void on_trigger_enter(Collider& other) override;

    float initial_speed() const { return iniSpeed; }
    float pulse_phase() const { return f; }

private:
    float iniSpeed = 0;
    float f = 0;
    TagId car_body_tag_ = kUntagged;
};

}  // namespace qv
