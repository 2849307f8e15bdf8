// Pickup. The pulse phase is never reset, so a reused coin resumes where it left off.
#include "hazards/pickup.h"

#include <cmath>

#include "platform/physics/collider.h"
#include "run/game_manager.h"

namespace qv {

void Pickup::awake() { car_body_tag_ = world().tag_id("CarBody"); }

void Pickup::start() { iniSpeed = rotSpeed; }

void Pickup::on_enable() {
    // Before the first frame iniSpeed is still 0 and the template's speed stands.
    if (iniSpeed != 0) rotSpeed = iniSpeed;
    transform().set_local_scale(Vec3::one());
}

void Pickup::update() {
    float dt = game_time().delta_time();
    Transform& t = transform();
    t.set_rotation(Quat::angle_axis(rotSpeed * dt, Vec3::up()) * t.rotation());
    if (!IsCoin) return;
    float s = 0.8f + 0.2f * std::sin(f);
    t.set_local_scale({s, s, s});
    f += dt * 10;
    GameManager* gm = GameManager::gameMan;
    if (gm && gm->coinMagnet && gm->player) {
        Vec3 target = gm->player->transform().position() + Vec3{0, 1, 0};
        Vec3 p = t.position();
        // Only z decides: anything behind the car is pulled whatever its distance across.
        if (p.z - gm->player->transform().position().z < 5)
            t.set_position(step_towards(p, target, 25 * dt));
    }
}

void Pickup::on_trigger_enter(Collider& other) {
    if (!IsCoin && other.game_object().compare_tag(car_body_tag_)) rotSpeed = iniSpeed * 5;
}

}  // namespace qv
