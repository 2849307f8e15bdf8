// NearMiss: a sensor around the car's body that greets a traffic car passing close
// without a crash with an emoji and a whip. An effect only: it pays nothing.
#pragma once

#include "platform/core/engine.h"

namespace qv {

class Animator;
class CarBody;

class NearMiss : public Behaviour {
public:
    void awake() override;
    void start() override;
    void on_trigger_enter(Collider& other) override;
    void on_trigger_exit(Collider& other) override;
    void visit_refs(RefVisitor& v) override;

    void ShowNearMiss();

    bool near_a_car() const { return nearACar; }

private:
    bool nearACar = false;
    Ref<CarBody> body;
    Ref<Animator> anim;
    TagId traffic_tag_ = kUntagged;
};

}  // namespace qv
