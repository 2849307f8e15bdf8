// FxManager: the run's effects hub. Plays one-shots, fires the shared particle effects
// at given places, climbs the coin pitch, fades the skid sound, switches the music,
// lifts a picked power box away and brings the helicopter in.
#pragma once

#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/core/engine.h"
#include "platform/render/render_types.h"

namespace qv {

class AudioSource;
class CarController;
class Light;
class ParticleSystem;

class FxManager : public Behaviour {
public:
    static inline FxManager* fxMan = nullptr;

    float trafficSpeed = 30;
    Color primarySkidColor{0.1f, 0.1f, 0.1f, 0.8f};
    Ref<AudioSource> musicPlayer;
    Ref<AudioSource> coinPlayer;
    Ref<AudioSource> skidPlayer;
    const AudioClip* coinSound = nullptr;
    const AudioClip* pow = nullptr;
    const AudioClip* boing = nullptr;
    const AudioClip* horn = nullptr;
    const AudioClip* popoUp = nullptr;
    const AudioClip* whip = nullptr;
    const AudioClip* click = nullptr;
    const AudioClip* newbestSound = nullptr;
    const AudioClip* bomb = nullptr;
    const AudioClip* shutter = nullptr;
    const AudioClip* bell = nullptr;
    std::vector<const AudioClip*> explosions;
    std::vector<const AudioClip*> ouches;
    std::vector<const AudioClip*> peopleVoices;
    Ref<ParticleSystem> coinPs;
    Ref<ParticleSystem> treePs;
    Ref<ParticleSystem> explodePs;
    Ref<ParticleSystem> FirePs;
    Ref<ParticleSystem> wallFire;
    Ref<ParticleSystem> dustPs;
    Ref<GameObject> powerUp;
    Ref<GameObject> helicopter;
    Ref<Light> bulb;
    // A shared material whose texture offset scrolls during a run; reset when leaving.
    MaterialHandle mainTex;
    float timeSinceLastCoin = 0;

    void awake() override;
    void start() override;
    void update() override;
    void on_destroy() override;
    void visit_refs(RefVisitor& v) override;

    void CoinParticle(Vec3 pos);
    void ResetCoinPlayer();
    void TreeParticle(Vec3 pos);
    void ExplosionParticle(Vec3 pos);
    void PlayBombFx(Vec3 pos);
    void PlayDustPs(Vec3 pos);
    void PlayExplosionSound();
    void PlayOuchSound();
    void PlayHornSound();
    void PlayPowSound();
    void PlayJumpSound();
    void PlayPopoSound();
    void PlayWhip();
    void PlayNewBestSound();
    void BellRing();
    void PlayClick();
    void GlobalAudioPlayer(const AudioClip* clip);
    // A fire of its own for the caller, who parents, places and keeps it. Copies are made
    // while the run loads (one per traffic car and a few more), so a crash makes none.
    GameObject& GetFirePS();
    void ActivateHelicopter(Vec3 pos);
    // Cancels the helicopter's delayed calls: it follows on but never fires again.
    void StopShooting();
    void PauseMusic(bool pause);
    void ResetRainbow();

private:
    void one_shot(const AudioClip* clip);
    static void trace_helicopter(const char* what);
    static void place_and_play(ParticleSystem* ps, Vec3 pos);
    Ref<AudioSource> aud;
    Ref<CarController> car;
    std::vector<Ref<GameObject>> fires_;
    size_t next_fire_ = 0;
};

}  // namespace qv
