// CarController: the death and its fixed order, the wreck's physics and fire, craze mode
// and the sand spray of biome lands. The end of the run happens once; later hits only burn.
#include <cmath>
#include <cstdio>

#include "cameras/follow_cam.h"
#include "hud/fx_manager.h"
#include "hud/ui_manager.h"
#include "platform/anim/animator.h"
#include "platform/audio/audio_source.h"
#include "platform/core/trace.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/particle_system.h"
#include "progress/progress_manager.h"
#include "run/car_controller.h"
#include "run/game_manager.h"

namespace qv {

namespace {
// Returns before any JSON is built when tracing is off, so a normal death pays only for the check.
void trace_death(const char* cause, float dist) {
    Trace& t = trace();
    if (!t.enabled()) return;
    JsonLine l = t.begin("death");
    l.str("cause", cause).num("dist", double(dist));
    t.emit(l);
}

void trace_game_over(int distance, int coins) {
    Trace& t = trace();
    if (!t.enabled()) return;
    JsonLine l = t.begin("gameover");
    l.integer("distance", distance).integer("coins", coins);
    t.emit(l);
}
}  // namespace

// [SECTION] Death

float CarController::root_velocity_z() const {
    // Uses the same factor as the fall in Die (fwd / 5), so a car driving at fwd 50 reports 10
    // before it drops into a hole and starts the drop at 10. A car without a rigidbody keeps this
    // formula after death too.
    if (IsAlive || !rig) return fwd * 0.2f;
    return rig->velocity().z;
}

// A refused hit returns before the camera shake, so it leaves no sign at all. IsJumping covers
// both Jump and Fly, and DontDie covers craze mode up to UnCrazyNow.
void CarController::Die(Vec3 pos, bool explode, bool tireFree, const char* cause) {
    if (IsJumping || DontDie || immortal) return;
    FxManager* fx = FxManager::fxMan;
    if (IsAlive) {
        IsAlive = false;
        // A null cause becomes "", so death_cause() can always be printed. The pointer is kept,
        // not the text: pass a literal or a string that outlives the car.
        deathCause = cause ? cause : "";
        deathDist = dist;
        trace_death(deathCause, dist);
        if (rig) {
            // The constraints go before the pushes below, because a frozen axis would not respond
            // to an impulse.
            rig->set_constraints(RigidbodyConstraints::kNone);
            rig->set_use_gravity(true);
            rig->set_drag(0);
        }
        DisableSkids();
        if (explode) {
            if (rig) rig->add_explosion_force(5, pos, 3, 5, ForceMode::kImpulse);
            if (fx) {
                fx->PlayExplosionSound();
                fx->ExplosionParticle(transform().position());
            }
            SetToFire();
        } else if (rig) {
            // Into the hole at the speed it drove, tipped over by a push from below behind.
            rig->set_velocity({0, 0, fwd / 5});
            // Must follow set_velocity, which would otherwise overwrite the push. For pos (0, 1,
            // 50) the blast centre is (-1, 0, 49).
            rig->add_explosion_force(5, pos - Vec3{1, 1, 1}, 3, 8, ForceMode::kImpulse);
        }
        if (tireFree) SetWheelsFree();
        show_lights(false);
        if (bomb && aud) aud->stop();
        // ShootBomb tests IsJumping and body but not IsAlive, so without this the wreck would go
        // on firing bombs.
        scheduler().cancel_invoke(*this, "ShootBomb");
        if (fx) fx->StopShooting();

        GameManager* gm = GameManager::gameMan;
        if (gm) {
            gm->SlowMo(0.1f, 3);
            gm->GameIsOver();
        }
        if (cam) cam->Die();
        UIManager* hud = UIManager::uiMan;
        // Written into a member buffer, so the pointer given to the HUD stays valid after Die
        // returns.
        std::snprintf(dist_text_, sizeof dist_text_, "%ld", std::lround(dist));
        if (hud) hud->GameOver(dist_text_);
        ProgressManager* pm = ProgressManager::progress;
        if (pm) {
            pm->distance = int(dist);  // truncated: 12.9 counts 12 while the HUD shows 13
            // The HUD takes the coin count before SaveCoins runs, so it shows what this run
            // collected whatever saving does to the counter.
            if (hud) hud->roundCoins = pm->collectedCoins;
            trace_game_over(pm->distance, pm->collectedCoins);
            pm->UpdateProgressPrefs();
            pm->SaveCoins();
        }
    } else {
        // A wreck ignores explode, tireFree and cause: each later hit is a blast, and the recorded
        // cause and distance stay those of the first death.
        if (rig) rig->add_explosion_force(5, pos, 3, 5, ForceMode::kImpulse);
        if (fx) {
            fx->PlayExplosionSound();
            fx->ExplosionParticle(transform().position());
        }
        SetToFire();
    }
    if (cam) cam->Shake();
}

// The flames become a child of the body, so they travel with the wreck.
void CarController::SetToFire() {
    FxManager* fx = FxManager::fxMan;
    if (!fx || !fx->FirePs || !body) return;
    GameObject& fire = fx->GetFirePS();
    Transform& t = fire.transform();
    t.set_parent(&body->transform());
    t.set_local_position(Vec3{});
    // A world rotation set after parenting: the flames start at the same angle however the body is
    // tilted, then turn with it.
    t.set_rotation(Quat::euler(-90, 0, 0));
    if (auto* ps = fire.get_component<ParticleSystem>()) ps->play();
}

// The blast centre lies one unit behind the root, so the wheels are thrown mostly forwards; one
// more than 3 units from it gets no push.
void CarController::SetWheelsFree() {
    Vec3 centre = transform().position() - Vec3{0, 0, 1};
    for (Ref<Rigidbody>& r : wheelRigs) {
        Rigidbody* wheel = r.get();
        if (!wheel) continue;
        GameObject& o = wheel->game_object();
        // Detached first, or the wheel would still be carried along by the car's transform.
        o.transform().set_parent(nullptr);
        wheel->set_constraints(RigidbodyConstraints::kNone);
        // A kinematic body ignores forces, so this has to come before the impulse.
        wheel->set_is_kinematic(false);
        wheel->add_explosion_force(10, centre, 3, 0.5f, ForceMode::kImpulse);
        if (auto* box = o.get_component<BoxCollider>()) box->set_enabled(true);
    }
}

// [SECTION] Craze mode. Boost uses the same factors; each undoes only its own.

void CarController::GoCrazy() {
    // The factors are multiplied in and later divided out, with no saved originals, so each
    // GoCrazy needs exactly one UnCrazyNow. With a boost on top, deceleration goes 5, 15, 45 and
    // returns to 5 whichever ends first. DontDie also makes Jump and Fly refuse to start.
    DontDie = true;
    acceleration *= 10;
    deceleration *= 3;
    maxXR *= 1.5f;
    if (nitrosPs) nitrosPs->play();
    if (myAnim) myAnim->set_trigger("ScaleUp");
    if (smokePs) smokePs->set_emission_enabled(false);
}

// Only the shrinking starts here; the car stays invincible and fast for another half second, until
// UnCrazyNow.
void CarController::UnCrazy() {
    if (myAnim) myAnim->set_trigger("ScaleDown");
    scheduler().invoke(this, &CarController::UnCrazyNow, "UnCrazyNow", 0.5f);
}

void CarController::UnCrazyNow() {
    DontDie = false;
    if (nitrosPs) nitrosPs->stop();
    maxXR /= 1.5f;
    acceleration /= 10;
    deceleration /= 3;
    if (smokePs) smokePs->set_emission_enabled(true);
}

// [SECTION] Sand

void CarController::ActivateSand(Color sand, Color skid) {
    for (Ref<ParticleSystem>& s : sands) {
        if (!s) continue;
        s->set_start_color(sand);
        s->set_rate_over_time(10);
        // Sits inside the sand loop, so a car with no sand systems keeps its skid colour. At most
        // the first two skids are tinted.
        for (size_t i = 0; i < 2 && i < skids.size(); ++i) skids[i]->set_start_color(skid);
    }
}

// A zero rate stops new grains while those already in the air live out their time.
void CarController::DeactivateSand() {
    for (Ref<ParticleSystem>& s : sands)
        if (s) s->set_rate_over_time(0);
    Color c = FxManager::fxMan ? FxManager::fxMan->primarySkidColor : Color{};
    for (size_t i = 0; i < 2 && i < skids.size(); ++i) skids[i]->set_start_color(c);
}

}  // namespace qv
