// NearMiss. The sign waits 0.3 s after the car has gone by, so a car that hits us after
// all shows nothing.
#include "run/near_miss.h"

#include "hud/fx_manager.h"
#include "platform/anim/animator.h"
#include "platform/core/trace.h"
#include "platform/physics/collider.h"
#include "run/car_body.h"
#include "run/car_controller.h"
#include "world/traffic_car.h"

namespace qv {

// Turns trigger events into a horn on entry and a delayed greeting on exit. A traffic-tagged
// object that has a TrafficCar sets nearACar; the exit uses up that flag and schedules
// ShowNearMiss, which tests the car's state when it fires, not when it is scheduled. The tag is
// looked up once here, so the handlers only compare ids.
void NearMiss::awake() { traffic_tag_ = world().tag_id("TrafficCar"); }

void NearMiss::visit_refs(RefVisitor& v) {
    v(body);
    v(anim);
}

void NearMiss::start() {
    // The sensor hangs directly under the CarBody's object; with no body found, ShowNearMiss
    // returns early.
    if (Transform* p = transform().parent()) body = p->game_object().get_component<CarBody>();
    anim = game_object().get_component<Animator>();
}

void NearMiss::on_trigger_enter(Collider& other) {
    GameObject& o = other.game_object();
    if (o.tag() != traffic_tag_) return;
    if (o.get_component<TrafficCar>()) nearACar = true;
    if (FxManager::fxMan) FxManager::fxMan->PlayHornSound();
}

void NearMiss::on_trigger_exit(Collider& other) {
    if (other.game_object().tag() != traffic_tag_ || !nearACar) return;
    scheduler().invoke(this, &NearMiss::ShowNearMiss, "ShowNearMiss", 0.3f);
    nearACar = false;
}

void NearMiss::ShowNearMiss() {
    CarController* car = body ? body->controller.get() : nullptr;
    if (!car || !car->IsAlive || !body->can_go_crazy()) return;
    if (anim) anim->set_trigger("ShowEmoji");
    if (FxManager::fxMan) FxManager::fxMan->PlayWhip();
    Trace& t = trace();
    if (t.enabled()) {
        JsonLine l = t.begin("nearmiss");
        t.emit(l);
    }
}

}  // namespace qv
