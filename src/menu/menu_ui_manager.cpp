// MenuUIManager. Texts are formatted into a fixed buffer; the bars ease every frame
// without allocating. The rating dialog keeps its three steps in two flags.
#include "menu/menu_ui_manager.h"

#include <cstdio>

#include "menu/cars_manager.h"
#include "menu/email_sender.h"
#include "menu/menu_manager.h"
#include "platform/anim/animator.h"
#include "platform/audio/audio_source.h"
#include "platform/render/particle_system.h"
#include "platform/services/links.h"
#include "platform/storage/prefs.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "progress/bank.h"
#include "progress/gift_manager.h"
#include "progress/progress_manager.h"
#include "run/player_maker.h"
#include "services/advert_manager.h"
#include "services/build_settings.h"
#include "services/play_services.h"

namespace qv {

namespace {
// Copies bank and saved values into the menu's widgets and turns button presses into animator
// triggers, adverts, links and rewards. start() finds the animator and audio source on this
// object; until then triggers and sounds are dropped. update() moves the sliders towards the
// public bar targets. GetFreeTicket and GetFreeGift just ask for a video, while GiveFreeTicket and
// GiveFreeGift hand out the reward. AskHavingFun opens the rating dialog and starts the
// connectivity routine, whose result SendToStore reads.
constexpr int kConnectivityTimeoutMs = 4000;
Prefs& prefs() { return *Prefs::current(); }
}  // namespace

void MenuUIManager::visit_refs(RefVisitor& v) {
    v(speedSlider);
    v(accSlider);
    v(steerSlider);
    v(brakeSlider);
    v(selectBuy);
    v(coinsText);
    v(ticketText);
    v(ticketNotif);
    v(floopyText);
    v(longestDistText);
    v(carNameText);
    v(carSpecialtyText);
    v(giftText);
    v(giftHeaderT);
    v(tasks);
    v(taskProgs);
    v(ticks);
    v(ticketButtons);
    v(ticketPs);
    v(backbutton);
    v(ratingsButton);
    v(ring);
    v(menuMan);
}

void MenuUIManager::start() {
    anim = game_object().get_component<Animator>();
    // Unscaled time keeps the interface's animations moving while game time is slowed or stopped.
    if (anim) anim->set_update_mode(AnimatorUpdateMode::kUnscaledTime);
    aud = game_object().get_component<AudioSource>();
    if (AdvertManager::adMan) AdvertManager::adMan->menuUi = this;
    UpdateTaskText();
    UpdateTicketText();
    scheduler().invoke(this, &MenuUIManager::UpdateCoinsText, "UpdateCoinsText", 0.3f);
    UpdateHighScoreText();
}

void MenuUIManager::update() {
    float dt = game_time().delta_time();
    // The weight given to blend: at 60 frames a second and a slidingSpeed of 3 it is about 0.05.
    // Since blending starts from the slider's present value, a bar nears its target in shrinking
    // steps.
    float t = dt * slidingSpeed;
    // Must stay in the same order as targets below, as the two are paired by index; the fields are
    // declared in another order.
    Ref<Slider>* bars[] = {&speedSlider, &steerSlider, &accSlider, &brakeSlider};
    const float targets[] = {speed, steer, acc, brake};
    for (int i = 0; i < 4; ++i)
        if (Slider* s = bars[i]->get()) s->set_value(blend(s->value(), targets[i], t));
    // Scaled by the frame time, so the ring's pace does not hang on the frame rate. The axis is
    // this object's up, not the ring's.
    if (ring) ring->transform().rotate(transform().up() * (200 * dt));
}

void MenuUIManager::trigger(const char* name) {
    if (anim) anim->set_trigger(name);
}

void MenuUIManager::one_shot(const AudioClip* clip) {
    if (aud && clip) aud->play_one_shot(*clip);
}

int MenuUIManager::bought_cars() const {
    // Gives 0 while menuMan or its carMan is unset, which keeps the ratings button from being
    // shown under the default MinCars of 1.
    return menuMan && menuMan->carMan ? menuMan->carMan->totalBoughtCars : 0;
}

// [SECTION] Texts

void MenuUIManager::UpdateCoinsText() {
    // A 32-bit int takes at most 11 characters, so buf_ has room for any count, also with the "
    // KM" of the best distance.
    std::snprintf(buf_, sizeof buf_, "%d", Bank::myBank->myMoney);
    if (coinsText) coinsText->set_text(buf_);
}

void MenuUIManager::UpdateTicketText() {
    std::snprintf(buf_, sizeof buf_, "%d", Bank::myBank->myTickets);
    if (ticketText) ticketText->set_text(buf_);
    if (ticketNotif) ticketNotif->set_text(ticketText ? std::string_view(ticketText->text()) : std::string_view(buf_));
}

void MenuUIManager::UpdateHighScoreText() {
    std::snprintf(buf_, sizeof buf_, "%d KM", prefs().get_int("longestDist", 0));
    if (longestDistText) longestDistText->set_text(buf_);
}

void MenuUIManager::UpdateFloopyText(int score) {
    std::snprintf(buf_, sizeof buf_, "%d", score);
    if (floopyText) floopyText->set_text(buf_);
}

void MenuUIManager::UpdateSelectButton(std::string_view text_) {
    if (selectBuy) selectBuy->set_text(text_);
}

// [SECTION] Interface animations

void MenuUIManager::All_UI_In() { trigger("AllIn"); }
void MenuUIManager::All_UI_Out() { trigger("AllOut"); }

void MenuUIManager::ShowMainUI() {
    trigger("AllIn");
    scheduler().invoke(this, &MenuUIManager::BackActive, "BackActive", 0.2f);
}

void MenuUIManager::HideMainUI() {
    trigger("AllOut");
    BackDeActive();
}

void MenuUIManager::BackActive() {
    if (backbutton) backbutton->set_active(true);
}

void MenuUIManager::BackDeActive() {
    if (backbutton) backbutton->set_active(false);
}

// Fires two triggers, Exit for the question and AllOut for the main interface; Exit(false) answers
// them with DontExit and AllIn.
void MenuUIManager::AskExit() {
    trigger("Exit");
    HideMainUI();
}

void MenuUIManager::Exit(bool quit) {
    if (quit) {
        Engine::current().quit();
        return;
    }
    trigger("DontExit");
    ShowMainUI();
}

void MenuUIManager::GiftButton(bool show) { trigger(show ? "FreeGiftIn" : "FreeGiftOut"); }
void MenuUIManager::Gift2x(bool show) { trigger(show ? "Gift2xIn" : "Gift2xOut"); }

void MenuUIManager::ShowRatingsButton() {
    // With MinCars unset, the second car is the first to pass. Feedback given with 3 cars stores
    // 3, so the button then waits for a fourth. A stored HasRated of 1 stops it from being shown.
    if (bought_cars() > prefs().get_int("MinCars", 1) && prefs().get_int("HasRated", 0) != 1 && ratingsButton)
        ratingsButton->set_active(true);
}

void MenuUIManager::HideRatingsButton() {
    if (ratingsButton) ratingsButton->set_active(false);
}

// [SECTION] Sounds

void MenuUIManager::PlaySound() {
    if (PlayerMaker::pMaker) PlayerMaker::pMaker->PlayGlobalSound(play);
}

void MenuUIManager::PlayTicketPs() {
    if (ticketPs) ticketPs->play();
}

// [SECTION] Rewards and links

void MenuUIManager::GetFreeTicket() {
    if (AdvertManager::adMan) AdvertManager::adMan->ShowNonSkippableVideo(false, true, false, false);
}

void MenuUIManager::GiveFreeTicket() {
    int r = rng().range(0, 100);
    // A roll of 19 gives two tickets, a roll of 20 gives one.
    Bank::myBank->myTickets += r < 20 ? 2 : 1;
    UpdateTicketText();
}

void MenuUIManager::ShowLeaderBoard() {
    if (PlayServices::Instance) PlayServices::Instance->OpenLeaderBoard();
}

void MenuUIManager::GetFreeGift() {
    if (AdvertManager::adMan) AdvertManager::adMan->ShowNonSkippableVideo(true, false, false, false);
}

void MenuUIManager::GiveFreeGift() {
    if (menuMan) menuMan->MakeGiftAvailable();
    prefs().set_int("TotalDriveTime", GiftManager::kVideoGiftTotal);
}

void MenuUIManager::GiveGift2x() {
    GiftManager::PayGift(GiftManager::kDoublerCoins);
    UpdateCoinsText();
    if (menuMan) menuMan->HideGiftDoubler();
}

void MenuUIManager::MoreGames() { open_link(std::string(build_settings::developer_page())); }

// [SECTION] The rating and feedback dialog

void MenuUIManager::AskHavingFun() {
    // Both flags false means the first question. HideHavingFun leaves them as they were, so a
    // dialog closed at a later step would reopen there without this reset.
    playerLikestheGame = false;
    asking4Feedback = false;
    // Stays false until HideHavingFun, so each way of closing the dialog has to go through it.
    if (menuMan) menuMan->CanInteract = false;
    trigger("ShowFun");
    HideMainUI();
    // Started as the dialog opens, to give the answer time to arrive before SendToStore needs it.
    // Until then the flag holds the last check's result, or false at first.
    checkInternetConnection();
}

// One yes button serves three steps: with no flag set it moves on to the rating question, with
// playerLikestheGame it goes to the store, with asking4Feedback it sends the mail and closes.
void MenuUIManager::I_Love_It() {
    if (playerLikestheGame) {
        SendToStore();
    } else if (asking4Feedback) {
        SendMaiL();
        prefs().set_int("MinCars", bought_cars());
        HideHavingFun();
    } else {
        AskForRating();
    }
}

void MenuUIManager::I_Hate_It() {
    // No to the first question leads to the feedback question; no to either follow-up closes the
    // dialog.
    if (playerLikestheGame || asking4Feedback)
        HideHavingFun();
    else
        AskForFeedback();
}

void MenuUIManager::AskForRating() {
    playerLikestheGame = true;
    trigger("Ask4Rating");
}

void MenuUIManager::AskForFeedback() {
    trigger("Ask4Feedback");
    asking4Feedback = true;
}

void MenuUIManager::SendToStore() {
    // The dialog stays open with its flags unchanged, so another yes comes back here. Nothing has
    // been paid or stored yet.
    if (!IsConnectedToInternet) {
        trigger("ShowMessage");
        return;
    }
    // The reward and HasRated are dealt with before the link opens, as the store page may take the
    // player out of the app.
    Bank::myBank->myMoney += 300;
    ProgressManager::progress->SaveCoins();
    UpdateCoinsText();
    prefs().set_int("HasRated", 1);
    open_link(std::string(build_settings::store_page()));
    HideHavingFun();
    HideRatingsButton();
}

void MenuUIManager::SendMaiL() {
    if (playerLikestheGame) return;
    if (EmailSender* mail = game_object().get_component<EmailSender>()) mail->SendEmail();
}

void MenuUIManager::HideHavingFun() {
    trigger("HideFun");
    ShowMainUI();
    if (menuMan) menuMan->CanInteract = true;
}

// A waiting routine: the request runs on the web client's thread, the answer comes back
// on the main thread, and the step after the wait reads it.
void MenuUIManager::checkInternetConnection() {
    // Stops a check that is still waiting, so that a single routine writes the result. An id of 0
    // means none is running.
    if (check_routine_) scheduler().stop_routine(check_routine_);
    check_routine_ = scheduler().start_routine(this, &MenuUIManager::CheckInternetStep);
}

Wait MenuUIManager::CheckInternetStep(Routine& r) {
    switch (r.pc) {
        case 0:
            // Kept in a member because this function returns during the wait and is called again
            // after it; a local would be gone by then.
            check_ = WebClient::current().get(
                connectivityPage.empty() ? std::string(build_settings::connectivity_page()) : connectivityPage,
                kConnectivityTimeoutMs);
            // Set before returning, so the next call reads the answer instead of sending a second
            // request.
            r.pc = 1;
            return Wait::until(*check_);
        default:
            // Written on failure as well, so a failed check clears an earlier true.
            IsConnectedToInternet = check_->ok();
            check_routine_ = 0;
            return Wait::done();
    }
}

}  // namespace qv
