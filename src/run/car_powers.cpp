// CarController: the powers a box gives and the HUD fires, the jump that jump pads share,
// and the bomb car's shots. While IsJumping (a jump or a flight) the car cannot die and
// leaves no skids. Missiles come from the car's rack, filled while the run loads.
#include "hud/fx_manager.h"
#include "platform/anim/animator.h"
#include "platform/core/trace.h"
#include "platform/render/particle_system.h"
#include "run/car_controller.h"
#include "run/game_manager.h"
#include "run/missile.h"
#include "world/my_pool_new.h"

namespace qv {

namespace {
void trace_power(int id, const char* what) {
    Trace& t = trace();
    if (!t.enabled()) return;
    JsonLine l = t.begin("power");
    l.integer("id", id).str("what", what);
    t.emit(l);
}

constexpr float kJumpTime = 1.17f;
constexpr float kBoostTime = 8;
constexpr float kFlyTime = 7.5f;
constexpr float kMagnetTime = 8;
constexpr float kMissileLife = 10;
// Two volleys in flight at once before the rack grows; a bomb every 2 s flies 16 s, by
// then far past the end of the laid road.
constexpr int kRackMissiles = 6;
constexpr int kRackBombs = 8;
}  // namespace

void CarController::fill_missile_rack() {
    MyPoolNew* pool = MyPoolNew::poolNew;
    if (!pool || !pool->missile) return;
    missiles_.fill(*pool->missile, kRackMissiles);
    if (bomb) bombs_.fill(*pool->missile, kRackBombs);
}

void CarController::power_started(int id, float seconds) {
    power_end_[id] = game_time().time + double(seconds);
    last_power_ = id;
}

void CarController::power_ended(int id) {
    // Only boosts stack: a second one used during the first runs on past the first one's end.
    const bool later_boost = id == 2 && power_end_[id] > game_time().time + 0.1;
    if (!later_boost) power_end_[id] = 0;
    trace_power(id, "end");
}

int CarController::active_power(float* left) const {
    const double now = game_time().time;
    int best = power_end_[last_power_] > now ? last_power_ : 0;
    for (int id = 1; id <= 5 && best == 0; ++id)
        if (power_end_[id] > now) best = id;
    if (left) *left = best ? float(power_end_[best] - now) : 0.0f;
    return best;
}

void CarController::UsePowerUp() {
    trace_power(selectedPow, "use");
    switch (selectedPow) {
        case 1: {
            // Only a jump the power started is the power's; a refused one ends nothing.
            const bool was_jumping = IsJumping;
            Jump();
            if (!was_jumping && IsJumping) power_started(1, kJumpTime);
            break;
        }
        case 2: Boost(); break;
        case 3: ShootMissiles(); break;
        case 4: Fly(); break;
        case 5: ActivateCoinMagnet(); break;
        default: break;
    }
    hasPower = false;
}

// [SECTION] Jump and flight

void CarController::Jump() {
    if (DontDie || !IsAlive || IsJumping) return;
    IsJumping = true;
    canXlr8 = false;
    if (bodyAnim) bodyAnim->set_trigger("Jump");
    if (FxManager::fxMan) FxManager::fxMan->PlayJumpSound();
    DisableSkids();
    scheduler().invoke(this, &CarController::EndJump, "EndJump", kJumpTime);
    game_object().set_layer(only_side_layer_);
}

void CarController::EndJump() {
    IsJumping = false;
    canXlr8 = true;
    EnableSkids();
    game_object().set_layer(player_layer_);
    if (power_end_[1] != 0) power_ended(1);
}

void CarController::Fly() {
    if (DontDie) return;
    if (IsAlive && !IsJumping) {
        IsJumping = true;
        if (bodyAnim) {
            bodyAnim->set_enabled(true);
            bodyAnim->set_trigger("Fly");
        }
        DisableSkids();
        scheduler().invoke(this, &CarController::EndFly, "EndFly", kFlyTime);
        power_started(4, kFlyTime);
    }
    game_object().set_layer(only_side_layer_);
}

void CarController::EndFly() {
    IsJumping = false;
    EnableSkids();
    game_object().set_layer(player_layer_);
    power_ended(4);
}

// [SECTION] Boost. Craze mode uses the same factors; each undoes only its own.

void CarController::Boost() {
    acceleration *= 10;
    deceleration *= 3;
    maxXR *= 1.5f;
    if (nitrosPs) nitrosPs->play();
    if (smokePs) smokePs->set_emission_enabled(false);
    scheduler().invoke(this, &CarController::EndBoost, "EndBoost", kBoostTime);
    power_started(2, kBoostTime);
}

void CarController::EndBoost() {
    if (nitrosPs) nitrosPs->stop();
    if (smokePs) smokePs->set_emission_enabled(true);
    maxXR /= 1.5f;
    acceleration /= 10;
    deceleration /= 3;
    power_ended(2);
}

// [SECTION] Missiles and bombs

void CarController::ShootMissiles() {
    const Vec3 p = transform().position();
    const Vec3 at{p.x, 1, p.z};
    const Vec3 fwd_dir = transform().forward(), right_dir = transform().right();
    struct Shot {
        float yaw;
        Vec3 dir;
    } shots[] = {{0, fwd_dir}, {90, right_dir}, {-90, -right_dir}};
    for (const Shot& s : shots)
        if (GameObject* m = missiles_.take(false))
            launch_missile(*m, at, Quat::euler(90, s.yaw, 0), s.dir * 50.0f, kMissileLife);
    power_started(3, kMissileLife);
    Trace& t = trace();
    if (t.enabled()) {
        JsonLine l = t.begin("missile");
        l.integer("n", 3);
        t.emit(l);
    }
}

void CarController::ShootBomb() {
    if (IsJumping || !body) return;
    GameObject* m = bombs_.take(true);
    if (!m) return;
    Transform& b = body->transform();
    // Not scheduled for removal: the rack hands the oldest bomb out again instead.
    launch_missile(*m, transform().position() + Vec3{0, 0.9f, 0.7f},
                   Quat::euler(90, b.euler_angles().y, 0), b.forward() * 40.0f, 0);
    if (FxManager* fx = FxManager::fxMan) fx->GlobalAudioPlayer(fx->bomb);
    Trace& t = trace();
    if (t.enabled()) {
        JsonLine l = t.begin("missile");
        l.boolean("bomb", true);
        t.emit(l);
    }
}

// [SECTION] Coin magnet. A second magnet's switch-off comes later; the first ends both.

void CarController::ActivateCoinMagnet() {
    if (GameManager::gameMan) GameManager::gameMan->coinMagnet = true;
    scheduler().invoke(this, &CarController::DeactivateCoinMagnet, "DeactivateCoinMagnet", kMagnetTime);
    power_started(5, kMagnetTime);
    Trace& t = trace();
    if (t.enabled()) {
        JsonLine l = t.begin("magnet");
        l.boolean("on", true);
        t.emit(l);
    }
}

void CarController::DeactivateCoinMagnet() {
    GameManager* gm = GameManager::gameMan;
    bool was_on = gm && gm->coinMagnet;
    if (gm) gm->coinMagnet = false;
    if (!was_on) return;
    power_end_[5] = 0;
    trace_power(5, "end");
    Trace& t = trace();
    if (t.enabled()) {
        JsonLine l = t.begin("magnet");
        l.boolean("on", false);
        t.emit(l);
    }
}

}  // namespace qv
