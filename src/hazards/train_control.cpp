// TrainControl and Dabba. The train is moved by its transform; wagons ride on it as
// kinematic bodies and fall under physics only once knocked off.
#include "hazards/train_control.h"

#include "cameras/follow_cam.h"
#include "hud/fx_manager.h"
#include "platform/anim/handler.h"
#include "platform/audio/audio_source.h"
#include "platform/core/log.h"
#include "platform/core/trace.h"
#include "platform/physics/rigidbody.h"
#include "run/car_controller.h"
#include "run/game_manager.h"
#include "world/my_pool_new.h"

namespace qv {

void TrainControl::visit_refs(RefVisitor& v) {
    v(light);
    v(rigs);
    v(aud);
    for (auto& d : dabbas) v(d);
}

void TrainControl::start() {
    iniPos = transform().local_position();
    // The index k means the same wagon in rigs, positions and dabbas. An empty slot is skipped
    // rather than closed up, and the loop stops at whichever ends first, rigs or kWagons, so the
    // fixed arrays are never overrun.
    for (int k = 0; k < kWagons && size_t(k) < rigs.size(); ++k) {
        if (!rigs[size_t(k)]) continue;
        GameObject& o = rigs[size_t(k)]->game_object();
        positions[size_t(k)] = o.transform().local_position();
        dabbas[size_t(k)] = &o;
    }
}

// Starts two chains of delayed calls, the light's and the restart's. Each call books its own
// successor, so both run until on_disable cancels them.
void TrainControl::on_enable() {
    scheduler().invoke(this, &TrainControl::MoveLight, "MoveLight", 0.15f);
    scheduler().invoke(this, &TrainControl::ResetTrain, "ResetTrain", rng().range(5.0f, 8.0f));
    run_traced_ = false;
}

void TrainControl::on_disable() {
    transform().set_local_position(iniPos);
    scheduler().cancel_invoke(*this);
    if (aud) aud->stop();
}

void TrainControl::update() {
    // Told at the first frame in play: a pool's copy is enabled and disabled unseen.
    if (!run_traced_) {
        run_traced_ = true;
        trace_event("run");
    }
    RunTrain();
}

void TrainControl::RunTrain() {
    Transform& t = transform();
    t.translate(t.forward() * (speed * game_time().delta_time()));
}

// Flipping the sign makes the light jump between z = 0.15 and z = -0.15. The next call is booked
// even when there is no light.
void TrainControl::MoveLight() {
    lightZ = -lightZ;
    if (light) {
        Vec3 p = light->transform().local_position();
        light->transform().set_local_position({p.x, p.y, lightZ});
    }
    scheduler().invoke(this, &TrainControl::MoveLight, "MoveLight", 0.15f);
}

void TrainControl::ResetTrain() {
    transform().set_local_position(iniPos);
    // The integer range leaves out its upper end, so t is 5, 6 or 7. The bell below needs the same
    // t as the restart, to ring 1.5 seconds before it: 3.5 seconds from now when t is 5.
    int t = rng().range(5, 8);
    scheduler().invoke(this, &TrainControl::ResetTrain, "ResetTrain", float(t));
    ResetDabba();
    bool near = false;
    if (const GameObject* car = followed_car()) {
        // Measured after the jump back, so it compares the start position with the car. The
        // difference is signed: a train at z = 100 is near a car at 80 (20) but not one at 60
        // (40), and a train behind the car always counts as near.
        near = transform().position().z - car->transform().position().z < 30;
        if (near) {
            scheduler().invoke(this, &TrainControl::RingBell, "RingBell", float(t) - 1.5f);
            if (aud) aud->play();
        }
    }
    trace_event("reset", near ? 1 : 0);
}

const GameObject* TrainControl::followed_car() const {
    GameManager* gm = GameManager::gameMan;
    if (gm && gm->folCam)
        if (CarController* car = gm->folCam->followed_car()) return &car->game_object();
    // No camera rig (a stage without one): the car's root is the same object.
    return pool::run_player();
}

void TrainControl::ResetDabba() {
    for (size_t k = 0; k < rigs.size() && k < size_t(kWagons); ++k) {
        Rigidbody* rb = rigs[k].get();
        if (!rb) continue;
        // Physics lets go first, so that a wagon knocked loose holds the place it is given below.
        rb->set_is_kinematic(true);
        Transform& w = rb->game_object().transform();
        // The parent must be set before the position: the stored place is a local one, and a
        // blown-off wagon has no parent, so it would otherwise be read as a world position.
        w.set_parent(&transform());
        w.set_local_position(positions[k]);
        w.set_local_euler_angles({0, 0, 0});
    }
}

void TrainControl::RingBell() {
    if (FxManager* fx = FxManager::fxMan) fx->BellRing();
    trace_event("bell");
}

void TrainControl::trace_event(const char* what, int near) const {
    Trace& tr = trace();
    if (!tr.enabled()) return;
    char path[256];
    JsonLine l = tr.begin("train");
    l.str("what", what).str("obj", object_path(game_object(), path, sizeof path));
    if (near >= 0) l.boolean("near", near > 0);
    tr.emit(l);
}

// [SECTION] Dabba

void Dabba::awake() {
    missile_tag_ = world().tag_id("Missile");
    rig_ = game_object().get_component<Rigidbody>();
}

void Dabba::on_collision_enter(const Collision& c) {
    if (!c.game_object().compare_tag(missile_tag_)) return;
    Transform& t = transform();
    Vec3 p = t.position();
    debug_log("missile hit on (%.1f, %.1f, %.1f)", p.x, p.y, p.z);
    if (Rigidbody* rb = rig_.get()) {
        // A kinematic body ignores forces, so it has to be released before the blast.
        rb->set_is_kinematic(false);
        // The blast sits one unit behind the wagon in z, inside its radius of 2, so it throws the
        // wagon forward and up. The integer range gives a strength of 15 to 24.
        rb->add_explosion_force(float(rng().range(15, 25)), p - Vec3{0, 0, 1}, 2, 1, ForceMode::kImpulse);
    }
    // Uncoupled, the wagon is no longer carried by the train's movement; ResetDabba makes it a
    // child again.
    t.set_parent(nullptr);
    if (FxManager* fx = FxManager::fxMan) {
        fx->PlayExplosionSound();
        fx->ExplosionParticle(p);
    }
}

}  // namespace qv
