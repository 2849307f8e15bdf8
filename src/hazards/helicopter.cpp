// Helicopter and Rocket. The rocket is a child of the helicopter, reused for every shot.
#include "hazards/helicopter.h"

#include "hud/fx_manager.h"
#include "platform/core/trace.h"
#include "world/my_pool_new.h"

namespace qv {

void Helicopter::visit_refs(RefVisitor& v) {
    v(wings);
    v(bomb);
    v(player);
}

void Helicopter::start() {
    player = pool::run_player();
    scheduler().invoke_repeating(this, &Helicopter::FireBomb, "FireBomb", 3, 3);
}

void Helicopter::update() {
    RotateWings();
    if (!player) return;
    FollowCar();
    Rotation();
}

void Helicopter::RotateWings() {
    if (!wings) return;
    Transform& w = wings->transform();
    w.set_local_rotation(w.local_rotation() * Quat::angle_axis(wingSpeed * game_time().delta_time(), Vec3::up()));
}

void Helicopter::FollowCar() {
    Transform& t = transform();
    Vec3 goal = player->transform().position() + Vec3{0, 4.5f, 4};
    t.set_position(blend(t.position(), goal, game_time().delta_time() * speed));
}

void Helicopter::Rotation() {
    Transform& t = transform();
    Vec3 to = player->transform().position() - t.position();
    if (to == Vec3{}) return;
    // Read as angles in [0, 360): a look above the horizon is a pitch near 360, and the
    // clamp turns it into the full 20 degrees down rather than a nose-up.
    Vec3 e = Quat::look_rotation(to).euler_angles();
    e.x = std::clamp(e.x, 0.0f, 20.0f);
    t.set_rotation(rotation_blend(t.rotation(), Quat::euler(e), game_time().delta_time() * 0.5f));
}

void Helicopter::FireBomb() {
    if (!bomb || !player) return;
    Transform& r = bomb->transform();
    r.set_local_position({0, 0.2f, 0.9f});
    Vec3 at = player->transform().position();
    r.look_at(at);
    bomb->game_object().set_active(true);
    bomb->SetTarget(at, bombSpeed);
    Trace& tr = trace();
    if (tr.enabled()) {
        JsonLine l = tr.begin("helicopter");
        l.str("what", "rocket");
        tr.emit(l);
    }
}

// [SECTION] Rocket

void Rocket::SetTarget(Vec3 target_, float speed_) {
    // Scattered across the ground plane only: never above or below the aim.
    Vec3 s = rng().inside_unit_sphere() * 1.5f;
    target = target_ + Vec3{s.x, 0, s.z};
    speed = speed_;
}

void Rocket::update() {
    Transform& t = transform();
    t.set_position(step_towards(t.position(), target, game_time().delta_time() * speed));
}

void Rocket::on_collision_enter(const Collision&) {
    if (FxManager* fx = FxManager::fxMan) fx->PlayBombFx(transform().position());
    game_object().set_active(false);
}

}  // namespace qv
