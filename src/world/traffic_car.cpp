// TrafficCar. Explode has no guard on purpose: a wreck hit again explodes again.
#include "world/traffic_car.h"

#include "cameras/follow_cam.h"
#include "hud/fx_manager.h"
#include "platform/core/trace.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/particle_system.h"
#include "progress/progress_manager.h"
#include "run/game_manager.h"
#include "run/missile.h"
#include "world/my_pool_new.h"

namespace qv {

void TrafficCar::visit_refs(RefVisitor& v) {
    v(allWheels);
    v(fire);
    v(player);
    v(rig);
}

void TrafficCar::awake() {
    wall_tag_ = world().tag_id("Wall");
    missile_tag_ = world().tag_id("Missile");
}

void TrafficCar::on_enable() {
    if (!IsAlive) {
        // A wreck handed out again: back to a driving body. Its velocity is left as it was.
        IsAlive = true;
        if (rig) {
            rig->set_use_gravity(false);
            rig->set_constraints(RigidbodyConstraints::kFreezeRotation);
            rig->set_drag(drag);
            rig->set_angular_drag(angDrag);
        }
    }
    if (FxManager::fxMan) speed = FxManager::fxMan->trafficSpeed;
}

void TrafficCar::start() {
    rig = game_object().get_component<Rigidbody>();
    if (rig) {
        drag = rig->drag();
        angDrag = rig->angular_drag();
    }
    player = pool::run_player();
    scheduler().invoke_repeating(this, &TrafficCar::CheckDist, "CheckDist", 5.0f, 1.0f);
}

void TrafficCar::update() {
    if (!IsAlive) return;
    WheelRot();
    MoveForward();
}

void TrafficCar::WheelRot() {
    float deg = speed * game_time().delta_time() * wheelSpeed;
    for (const Ref<GameObject>& w : allWheels)
        if (GameObject* o = w.get()) o->transform().rotate({deg, 0, 0});
}

void TrafficCar::MoveForward() {
    Transform& t = transform();
    t.translate(t.forward() * (speed * game_time().delta_time() * 0.2f));
}

void TrafficCar::CheckDist() {
    if (player && player->transform().position().z - transform().position().z > 10) Sleep();
}

void TrafficCar::Sleep() {
    if (fire)
        if (auto* ps = fire->get_component<ParticleSystem>()) ps->stop();
    game_object().set_active(false);
}

void TrafficCar::on_collision_enter(const Collision& c) {
    GameObject& other = c.game_object();
    if (other.compare_tag(wall_tag_)) {
        Sleep();
    } else if (other.compare_tag(missile_tag_)) {
        Explode(other.transform().position());
        // Switched off first: a missile that is still in contact over the frame's further
        // physics steps must not explode the car again before it is gone. The car's own
        // missiles are pooled copies, and switched off is how they go back to their rack.
        other.set_active(false);
        if (!other.get_component<Missile>()) world().destroy(other);
    }
}

void TrafficCar::Explode(Vec3 pos) {
    IsAlive = false;
    if (!rig) rig = game_object().get_component<Rigidbody>();
    if (rig) {
        rig->set_constraints(RigidbodyConstraints::kNone);
        rig->set_drag(0);
        rig->set_angular_drag(0);
        rig->set_use_gravity(true);
        int force = rng().range(7, 15);
        int k = rng().range(0, 2);
        rig->add_explosion_force(float(force), pos - Vec3{0, 1, float(k)}, 4, 0.5f, ForceMode::kImpulse);
    }
    if (FxManager* fx = FxManager::fxMan) {
        fx->PlayExplosionSound();
        fx->PlayHornSound();
        fx->ExplosionParticle(transform().position());
    }
    if (ProgressManager::progress) ProgressManager::progress->crashes += 1;
    Trace& t = trace();
    if (t.enabled()) {
        JsonLine l = t.begin("crash");
        t.emit(l);
    }
    SetToFire();
    if (GameManager* gm = GameManager::gameMan)
        if (gm->folCam) gm->folCam->Shake();
}

void TrafficCar::SetToFire() {
    if (!fire && FxManager::fxMan) {
        GameObject& f = FxManager::fxMan->GetFirePS();
        fire = &f;
        f.transform().set_parent(&transform());
        f.transform().set_local_position(Vec3{});
        f.transform().set_rotation(Quat::euler(-90, 0, 0));
        // Enabling a reused car must not light its stopped fire again.
        if (auto* ps = f.get_component<ParticleSystem>()) ps->settings().play_on_awake = false;
    }
    if (fire)
        if (auto* ps = fire->get_component<ParticleSystem>()) ps->play();
}

void TrafficCar::SetSpeed() {
    float base = FxManager::fxMan ? FxManager::fxMan->trafficSpeed : 30.0f;
    speed = base + float(rng().range(-5, 5));
}

}  // namespace qv
