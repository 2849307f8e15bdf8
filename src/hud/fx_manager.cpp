// FxManager. One instance of each particle effect: a request moves it and plays again.
#include "hud/fx_manager.h"

#include "cameras/follow_cam.h"
#include "hazards/helicopter.h"
#include "platform/core/log.h"
#include "platform/audio/audio_source.h"
#include "platform/core/trace.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/particle_system.h"
#include "platform/render/render_device.h"
#include "platform/render/render_system.h"
#include "progress/progress_manager.h"
#include "run/car_controller.h"
#include "run/game_manager.h"
#include "run/player_maker.h"
#include "world/my_pool_new.h"

namespace qv {

void FxManager::visit_refs(RefVisitor& v) {
    v(musicPlayer);
    v(coinPlayer);
    v(skidPlayer);
    v(coinPs);
    v(treePs);
    v(explodePs);
    v(FirePs);
    v(wallFire);
    v(dustPs);
    v(powerUp);
    v(helicopter);
    v(bulb);
    v(fires_);
}

void FxManager::awake() { fxMan = this; }

// The pointer is cleared only if it is still this hub's, so destroying an old one cannot blank out
// a newer one that has already taken over in awake.
void FxManager::on_destroy() {
    if (fxMan == this) fxMan = nullptr;
}

void FxManager::start() {
    aud = game_object().get_component<AudioSource>();
    if (GameObject* p = world().find_with_tag("Player")) car = p->get_component<CarController>();
    ProgressManager* pm = ProgressManager::progress;
    if (pm && !pm->IsShadowOn && bulb) bulb->set_shadows(ShadowMode::none);
    // Switching the object off also keeps PauseMusic from starting the music later, as that
    // returns early for an inactive player.
    if (pm && !pm->IsMusicOn && musicPlayer) musicPlayer->game_object().set_active(false);
    if (FirePs) {
        // With 10 cars in the pool this prepares 16 fires; without a pool, 6.
        size_t n = (MyPoolNew::poolNew ? MyPoolNew::poolNew->cars.size() : 0) + 6;
        fires_.reserve(n);
        for (size_t i = 0; i < n; ++i) fires_.emplace_back(&pool::make_pooled_copy(FirePs->game_object()));
    }
}

void FxManager::update() {
    float dt = game_time().delta_time();
    // A box hidden for any reason is done with: the pool may lay that same copy again on
    // a land ahead, and it must stay there for the player.
    if (powerUp && !powerUp->active_in_hierarchy()) powerUp = nullptr;
    if (powerUp) {
        Transform& t = powerUp->transform();
        Vec3 p = t.position();
        if (p.y < 20) {
            // The goal is always 20 above the current height, so the box climbs at about 20 units
            // per second instead of slowing down. The scale has a fixed goal and eases towards 4.
            t.set_position(blend(p, p + Vec3{0, 20, 0}, dt));
            t.set_local_scale(blend(t.local_scale(), Vec3{4, 4, 4}, dt));
        } else {
            // Once hidden here, the box is let go by the check above on the next frame.
            powerUp->set_active(false);
        }
    }
    timeSinceLastCoin += dt;
    if (skidPlayer) {
        float goal = car && car->IsDrifting ? 0.6f : 0.0f;
        // At 4 per second the skid sound takes 0.15 seconds to go from silence to 0.6, and as long
        // to fade.
        skidPlayer->set_volume(step_towards(skidPlayer->volume(), goal, 4 * dt));
    }
}

void FxManager::place_and_play(ParticleSystem* ps, Vec3 pos) {
    if (!ps) return;
    ps->transform().set_position(pos);
    ps->play();
}

void FxManager::one_shot(const AudioClip* clip) {
    if (aud && clip) aud->play_one_shot(*clip);
}

// [SECTION] Coins

void FxManager::CoinParticle(Vec3 pos) {
    place_and_play(coinPs.get(), pos);
    if (coinPlayer && coinSound) {
        coinPlayer->play_one_shot(*coinSound);
        // Raised after the sound is started, so the climb builds from coin to coin: 0.9, 1.0, 1.1
        // and on, until ResetCoinPlayer brings it back.
        coinPlayer->set_pitch(coinPlayer->pitch() + 0.1f);
    }
    timeSinceLastCoin = 0;
    scheduler().invoke(this, &FxManager::ResetCoinPlayer, "ResetCoinPlayer", 0.55f);
}

// Every coin books a call 0.55 seconds ahead, and the time check lets only a real pause end the
// climb. With coins at 0 and 0.3 seconds, the call at 0.55 finds 0.25 elapsed and leaves the
// pitch; the one at 0.85 finds 0.55 and resets it.
void FxManager::ResetCoinPlayer() {
    if (timeSinceLastCoin > 0.5f && coinPlayer) coinPlayer->set_pitch(0.9f);
}

// [SECTION] Effects and one-shots

void FxManager::TreeParticle(Vec3 pos) {
    place_and_play(treePs.get(), pos + Vec3{0, 1.5f, 0});
    // Played through the hub's own source, not coinPlayer, so a tree neither uses nor raises the
    // coin pitch.
    one_shot(coinSound);
}
void FxManager::ExplosionParticle(Vec3 pos) { place_and_play(explodePs.get(), pos + Vec3{0, 1.5f, 0}); }
void FxManager::PlayBombFx(Vec3 pos) {
    ExplosionParticle(pos);
    one_shot(bomb);
}
void FxManager::PlayDustPs(Vec3 pos) { place_and_play(dustPs.get(), pos); }
void FxManager::PlayExplosionSound() {
    // The upper end of the integer range is left out, so the index stays inside the list; the
    // check before it keeps an empty list from being indexed.
    if (!explosions.empty()) one_shot(explosions[size_t(rng().range(0, int(explosions.size())))]);
}
void FxManager::PlayOuchSound() {
    if (!ouches.empty()) one_shot(ouches[size_t(rng().range(0, int(ouches.size())))]);
}
void FxManager::PlayHornSound() { one_shot(horn); }
void FxManager::PlayPowSound() { one_shot(pow); }
void FxManager::PlayJumpSound() { one_shot(boing); }
void FxManager::PlayPopoSound() { one_shot(popoUp); }
void FxManager::PlayWhip() { one_shot(whip); }
void FxManager::PlayNewBestSound() { one_shot(newbestSound); }
void FxManager::BellRing() { one_shot(bell); }
void FxManager::PlayClick() {
    // The click goes through PlayerMaker instead of this hub's source, and is silent when there is
    // none.
    if (PlayerMaker::pMaker) PlayerMaker::pMaker->PlayGlobalSound(click);
}
void FxManager::GlobalAudioPlayer(const AudioClip* clip) { one_shot(clip); }

GameObject& FxManager::GetFirePS() {
    // Handed-out fires are never given back: each stays with the car that burns.
    while (next_fire_ < fires_.size()) {
        // The index moves on before the check, so a copy that no longer exists is passed over and
        // no fire is handed out twice.
        GameObject* f = fires_[next_fire_++].get();
        if (!f) continue;
        f->set_active(true);
        return *f;
    }
    // Reached once the prepared copies are used up: a new fire is then made on the spot.
    return world().instantiate(FirePs->game_object());
}

void FxManager::ActivateHelicopter(Vec3 pos) {
    // No helicopter in the scene: the third star shows, nothing flies in.
    if (!helicopter) {
        debug_log("No helicopter to call");
        return;
    }
    // Only x and z of the random point are kept and the height is fixed at 6, so the helicopter
    // appears at most 50 units away across the ground, and sometimes much closer.
    Vec3 p = pos + rng().on_unit_sphere() * 50.0f;
    helicopter->transform().set_position({p.x, 6, p.z});
    GameManager* gm = GameManager::gameMan;
    if (gm && gm->folCam && gm->folCam->heliCam && gm->player) {
        GameObject& mount = *gm->folCam->heliCam;
        mount.transform().set_position(gm->player->transform().position());
        // The mount is shown with the helicopter; the rig steers it from then on.
        mount.set_active(true);
    }
    // The car's own camera is switched off whether or not the helicopter's mount was found above.
    if (car && car->personalCam) car->personalCam->game_object().set_active(false);
    helicopter->set_active(true);
    trace_helicopter("arrive");
}

void FxManager::StopShooting() {
    if (!helicopter) return;
    // FireBomb repeats as a delayed call, so cancelling those ends the shooting, while following
    // and turning run from update and go on.
    if (Helicopter* h = helicopter->get_component<Helicopter>()) scheduler().cancel_invoke(*h);
    if (helicopter->active_self()) trace_helicopter("leave");
}

void FxManager::trace_helicopter(const char* what) {
    Trace& tr = trace();
    if (!tr.enabled()) return;
    JsonLine l = tr.begin("helicopter");
    l.str("what", what);
    tr.emit(l);
}

// A resume continues music that was paused and otherwise starts it with play. Nothing happens
// while the player's object is inactive, as when music is turned off in the settings.
void FxManager::PauseMusic(bool pause) {
    if (!musicPlayer || !musicPlayer->game_object().active_in_hierarchy()) return;
    if (pause)
        musicPlayer->pause();
    else if (musicPlayer->is_paused())
        musicPlayer->unpause();
    else
        musicPlayer->play();
}

void FxManager::ResetRainbow() {
    RenderDevice& d = RenderSystem::current().device();
    if (const MaterialDesc* m = d.material_desc(mainTex)) {
        // The description is read-only, so a copy is changed and handed back whole; everything but
        // the texture offset keeps its value.
        MaterialDesc reset = *m;
        reset.texture_offset = {0, 0};
        d.update_material(mainTex, reset);
    }
}

}  // namespace qv
