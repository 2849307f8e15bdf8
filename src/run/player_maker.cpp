// PlayerMaker: the 0.25 s for the overlay to cover the screen, 0.15 s (real time) before
// it leaves.
#include "run/player_maker.h"

#include "platform/anim/animator.h"
#include "platform/audio/audio_source.h"

namespace qv {

void PlayerMaker::awake() {
    world().dont_destroy_on_load(game_object());
    pMaker = this;
}

void PlayerMaker::on_destroy() {
    if (pMaker == this) pMaker = nullptr;
}

void PlayerMaker::start() {
    loadingAnim = game_object().get_component_in_children<Animator>(true);
    aud = game_object().get_component<AudioSource>();
}

void PlayerMaker::LoadScene(int sceneNum) {
    if (IsLoading) return;
    IsLoading = true;
    if (loadingAnim) loadingAnim->set_trigger("LoadingIn");
    sceneToLoad = sceneNum;
    scheduler().invoke(this, &PlayerMaker::LoadLevel, "LoadLevel", 0.25f);
}

void PlayerMaker::LoadLevel() { Engine::current().load_scene(sceneToLoad); }

void PlayerMaker::HideLoading() {
    if (IsLoading) scheduler().start_routine(this, &PlayerMaker::hide_after_real_time);
}

// Real time: a pause right at the start of a run stops scaled time, and the cover must
// still leave so the pause menu can be used.
Wait PlayerMaker::hide_after_real_time(Routine& r) {
    if (r.pc++ == 0) return Wait::real_seconds(0.15f);
    HideLoadingNow();
    return Wait::done();
}

void PlayerMaker::HideLoadingNow() {
    if (loadingAnim) loadingAnim->set_trigger("LoadingOut");
    IsLoading = false;
}

GameObject& PlayerMaker::GiveRealCar() { return world().instantiate(*realCars[size_t(selectedCarId)]); }

void PlayerMaker::PlayGlobalSound(const AudioClip* clip) {
    if (aud && clip) aud->play_one_shot(*clip);
}

}  // namespace qv
