// UIManager. Texts are formatted into a fixed buffer: nothing here allocates per frame.
#include "hud/ui_manager.h"

#include <cmath>
#include <cstdio>

#include "cameras/follow_cam.h"
#include "hud/fx_manager.h"
#include "platform/anim/animator.h"
#include "platform/audio/audio_system.h"
#include "platform/core/log.h"
#include "platform/core/trace.h"
#include "platform/storage/prefs.h"
#include "platform/ui/event_system.h"
#include "platform/ui/outline.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "progress/bank.h"
#include "progress/progress_manager.h"
#include "run/car_controller.h"
#include "run/game_manager.h"
#include "run/player_maker.h"
#include "run/touch_controls.h"
#include "services/share_image.h"
// The advertising manager comes with the services; until it is built in, the offer only logs.
#if __has_include("services/advert_manager.h")
#include "services/advert_manager.h"
#define QV_HAVE_ADVERTS 1
#else
#define QV_HAVE_ADVERTS 0
#endif

namespace qv {

namespace {
// Drives the on-screen display of a run: distance, speed, coins and power events come in as calls
// and go out as texts, a slider value or triggers on one shared Animator. start() caches the
// components the other methods use. The texts formatted here share buf_, so each must be handed to
// its Text before the next is written. Pausing, resuming and leaving the run set the same three
// things: the paused flag, the time scale and the audio. At the end GameOver() schedules
// ScoreIn(), and the round's coins can then be doubled.
constexpr Color kSlowOutline = Color::hex(0x808080);
constexpr Color kFastOutline = Color::hex(0xE53935);

// Writes an event that has no fields of its own. With tracing off it returns before a line is
// built.
void trace_simple(const char* ev) {
    Trace& t = trace();
    if (!t.enabled()) return;
    JsonLine l = t.begin(ev);
    t.emit(l);
}
}  // namespace

void UIManager::visit_refs(RefVisitor& v) {
    v(left);
    v(right);
    v(run);
    v(distanceText);
    v(coinsText);
    v(tDist);
    v(tCoins);
    v(bestScore);
    v(speedText);
    v(crazySlider);
    v(pJump);
    v(pNos);
    v(pFly);
    v(pShoot);
    v(pCoin);
    v(coin2xButton);
    v(heliFrame);
    v(playbutton);
    v(restartButton);
    v(rays);
    v(throttleHint);
}

void UIManager::awake() { uiMan = this; }

void UIManager::on_destroy() {
    // Cleared only while it still names this object: if another instance has already run awake(),
    // its registration must survive.
    if (uiMan == this) uiMan = nullptr;
}

void UIManager::start() {
    anim = game_object().get_component<Animator>();
    if (anim) {
        anim->set_update_mode(AnimatorUpdateMode::kUnscaledTime);
        // Resolved once for UpdateCrazySlider(). Without an Animator the id stays -1, and the null
        // test there keeps it from being used.
        coin_trigger_ = anim->trigger_id("Coin");
    }
    if (GameObject* p = world().find_with_tag("Player")) player = p->get_component<CarController>();
    // Wide enough for the best plus one of any stored best.
    const long long best = Prefs::current()->get_int("longestDist", 0);
    // The text names the distance that would be a new record: a stored best of 12 shows 13, and
    // with nothing stored the default 0 shows 1.
    std::snprintf(buf_, sizeof buf_, "新纪录：%lld KM", best + 1);
    if (bestScore) bestScore->set_text(buf_);
    sharer = game_object().get_component<ShareImage>();
    if (speedText) speedOutline = speedText->game_object().get_component<Outline>();
}

void UIManager::update() {
    if (rays && rays->active_in_hierarchy())
        rays->transform().rotate(transform().forward() * (14 * game_time().delta_time()));
    if (throttleHint && throttleHint->active_self()) {
        if (player && player->run) {
            throttleHint->set_active(false);
        } else {
            // Real time: the hint pulses on while paused too.
            float s = 1 + 0.08f * std::sin(float(game_time().unscaled_time) * 6);
            // The scale swings between 0.92 and 1.08, one pulse in 2*pi/6, about 1.05 seconds.
            throttleHint->transform().set_local_scale({s, s, 1});
        }
    }
}

// [SECTION] Counters

void UIManager::UpdateDist(const char* dist) {
    std::snprintf(buf_, sizeof buf_, "%s km", dist);
    distanceText->set_text(buf_);
}

void UIManager::UpdateSpeedText(float speed) {
    // lround() rounds halves away from zero, so 99.5 reads as 100.
    std::snprintf(buf_, sizeof buf_, "%ld km/h", std::lround(speed));
    speedText->set_text(buf_);
    // The unrounded speed is compared with half of player->speed: where that is 40, a speed of
    // 19.9 gets the slow colour and exactly 20 the fast one.
    if (speedOutline && player)
        speedOutline->set_effect_color(speed < 0.5f * player->speed ? kSlowOutline : kFastOutline);
}

void UIManager::UpdateCoinsText() {
    std::snprintf(buf_, sizeof buf_, "%d", ProgressManager::progress->collectedCoins);
    coinsText->set_text(buf_);
}

void UIManager::UpdateCrazySlider(float value_) {
    if (crazySlider) crazySlider->set_value(value_);
    // Every frame while the craze runs down: by id, not by name.
    if (anim) anim->set_trigger(coin_trigger_);
}

void UIManager::ShowGoCrazy() {
    if (anim) anim->set_trigger("GoCrazy");
}

void UIManager::AddStar(int i) {
    // A star past the third has no trigger and no sound. 2 fires "Star2", and 3 also brings up
    // heliFrame.
    if (i > 3) return;
    std::snprintf(buf_, sizeof buf_, "Star%d", i);
    if (anim) anim->set_trigger(buf_);
    FxManager::fxMan->PlayPopoSound();
    if (i == 3 && heliFrame) heliFrame->set_active(true);
}

// [SECTION] Power icon and button

void UIManager::RunPowerWheel(int powNum) {
    if (anim) anim->set_trigger("PowIn");
    // The position in this list is the meaning of powNum: 3 is pShoot and 4 is pFly, which is not
    // the order the fields are declared in. Reordering it would show the wrong icon. A number
    // outside 1 to 5 fires the trigger but shows no icon.
    Ref<GameObject>* icons[] = {&pJump, &pNos, &pShoot, &pFly, &pCoin};
    if (powNum >= 1 && powNum <= 5 && *icons[powNum - 1]) (*icons[powNum - 1])->set_active(true);
}

void UIManager::UsePower() {
    // A press during a jump returns with powerReady still set, so the power is kept for a later
    // press.
    if (!powerReady || !player || player->IsJumping) return;
    player->UsePowerUp();
    HidePowerUI();
}

void UIManager::HidePowerUI() {
    if (anim) anim->set_trigger("PowOut");
    // Drops at once, not when the animation ends, so a second press in the meantime finds nothing
    // to use. PowerShown() sets it again for the next power.
    powerReady = false;
    for (auto* icon : {&pJump, &pNos, &pFly, &pShoot, &pCoin})
        if (*icon) (*icon)->set_active(false);
}

// [SECTION] Pause

void UIManager::focus(GameObject* button) {
    if (button) EventSystem::current().set_selected(button);
}

void UIManager::Pause() {
    if (anim) anim->set_trigger("Pause");
    GameManager::gameMan->IsPaused = true;
    game_time().time_scale = 0;
    FxManager::fxMan->PauseMusic(true);
    if (AudioSystem* a = AudioSystem::find()) a->set_paused_all(true);
    focus(playbutton.get());
    trace_simple("pause");
}

void UIManager::Continue() {
    if (anim) anim->set_trigger("UnPause");
    // Undoes Pause() step by step. Whatever else Pause() comes to stop must be released here and
    // in leave_run() too. The time scale becomes 1 whatever it was before the pause.
    GameManager::gameMan->IsPaused = false;
    game_time().time_scale = 1;
    FxManager::fxMan->PauseMusic(false);
    if (AudioSystem* a = AudioSystem::find()) a->set_paused_all(false);
    // However the pause began, the game goes on unblurred.
    if (GameManager::gameMan->folCam) GameManager::gameMan->folCam->Blur(false);
    trace_simple("resume");
}

// [SECTION] Leaving the run

void UIManager::leave_run(int scene) {
    // The run can be left from the pause menu, with the flag set, the time scale at 0 and the
    // audio paused, so each of these is put back here without asking whether a pause was on.
    GameManager::gameMan->IsPaused = false;
    GameManager::gameMan->SlowMo(1, 0.1f);
    // Written after SlowMo(), so the scale is 1 when the load is requested, whatever that call did
    // to it.
    game_time().time_scale = 1;
    FxManager::fxMan->ResetRainbow();
    if (anim) anim->set_update_mode(AnimatorUpdateMode::kUnscaledTime);
    PlayerMaker::pMaker->LoadScene(scene);
    if (AudioSystem* a = AudioSystem::find()) a->set_paused_all(false);
}

// Scene 2 is also the one MenuManager::PlayGame() loads, so a restart goes straight into a new
// run.
void UIManager::Restart() { leave_run(2); }
void UIManager::BackToMenu() { leave_run(1); }

// [SECTION] Game over

void UIManager::GameOver(const char* dist) {
    tDist->set_text(dist);
    // Copies the live counter as it is displayed, so UpdateCoinsText() must have run after the
    // last coin was collected.
    tCoins->set_text(coinsText->text());
    if (anim) {
        anim->set_trigger("GameOver");
        anim->set_trigger("PowOut");
    }
    // ScoreIn() reads roundCoins, so the round's count has to be in place before this delay is
    // over.
    scheduler().invoke(this, &UIManager::ScoreIn, "ScoreIn", 0.2f);
    if (sharer) sharer->CaptureScreenShot();
    focus(restartButton.get());
}

void UIManager::ScoreIn() {
    if (anim) anim->set_trigger("ScoreIn");
    // Doubling is offered from ten coins up: 9 hides the button, 10 leaves it as it is.
    if (roundCoins <= 9 && coin2xButton) coin2xButton->set_active(false);
}

void UIManager::PopoSound() { FxManager::fxMan->GlobalAudioPlayer(ScoreInSound); }

void UIManager::GetDoubleCoins() {
    // Once Give2xCoins() has hidden the button, a repeated call stops here.
    if (!coin2xButton || !coin2xButton->active_in_hierarchy()) return;
#if QV_HAVE_ADVERTS
    // This only asks for the video. The coins are added in Give2xCoins().
    if (AdvertManager::adMan) AdvertManager::adMan->ShowNonSkippableVideo(false, false, true, false);
#else
    debug_log("Double coins: no rewarded video service in this build");
#endif
}

void UIManager::Give2xCoins() {
    if (coin2xButton) coin2xButton->set_active(false);
    std::snprintf(buf_, sizeof buf_, "%d", 2 * roundCoins);
    tCoins->set_text(buf_);
    // The screen shows the doubled sum, but only the extra share is added here: with 30 round
    // coins the text reads 60 and myMoney grows by 30.
    Bank::myBank->myMoney += roundCoins;
    ProgressManager::progress->SaveCoins();
}

}  // namespace qv
