// MenuUIManager: the menu scene's interface, on the object tagged "UI". Keeps the coin,
// ticket, best-distance, Floopy and car texts, eases the garage's stat bars, plays every
// menu sound, fires the interface's animations, runs the rating and feedback dialog with
// its connectivity check, and hands the reward buttons to the advert manager.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/core/engine.h"
#include "platform/services/web_request.h"

namespace qv {

class Animator;
class AudioSource;
class MenuManager;
class ParticleSystem;
class Slider;
class Text;

class MenuUIManager : public Behaviour {
public:
    // [SECTION] Scene references.
    Ref<Slider> speedSlider, accSlider, steerSlider, brakeSlider;
    float slidingSpeed = 3;
    float speed = 0, acc = 0, steer = 0, brake = 0;  // bar targets, percent
    Ref<Text> selectBuy;
    Ref<Text> coinsText;
    Ref<Text> ticketText, ticketNotif;
    Ref<Text> floopyText;
    Ref<Text> longestDistText;
    Ref<Text> carNameText, carSpecialtyText;
    Ref<Text> giftText, giftHeaderT;
    std::vector<Ref<Text>> tasks, taskProgs;
    std::vector<Ref<GameObject>> ticks, ticketButtons;
    Ref<ParticleSystem> ticketPs;
    Ref<GameObject> backbutton;
    Ref<GameObject> ratingsButton;
    Ref<GameObject> ring;  // may be absent
    const AudioClip *click = nullptr, *jump = nullptr, *floopyPipe = nullptr, *floopyStart = nullptr,
                    *floopyDie = nullptr, *coinRain = nullptr, *buy = nullptr, *carNav = nullptr, *back = nullptr,
                    *ticketCollect = nullptr, *play = nullptr, *selectsound = nullptr, *wobble = nullptr;
    Ref<MenuManager> menuMan;  // set by MenuManager at its first frame
    bool playerLikestheGame = false;
    bool asking4Feedback = false;
    bool IsConnectedToInternet = false;
    // The page the connectivity check fetches (the build's setting, put here by the scene).
    std::string connectivityPage;

    void start() override;
    void update() override;
    void visit_refs(RefVisitor& v) override;

    // [SECTION] Texts.
    void UpdateCoinsText();
    void UpdateTicketText();
    void UpdateHighScoreText();
    void UpdateFloopyText(int score);
    void UpdateSelectButton(std::string_view text_);

    // [SECTION] The task board (menu_task_board.cpp).
    void UpdateTaskText();
    void CollectTicket(int id);

    // [SECTION] Interface animations.
    void All_UI_In();
    void All_UI_Out();
    void ShowMainUI();
    void HideMainUI();
    void BackActive();
    void BackDeActive();
    void AskExit();
    void Exit(bool quit);
    void GiftButton(bool show);
    void Gift2x(bool show);
    void ShowRatingsButton();
    void HideRatingsButton();

    // [SECTION] Sounds.
    void Click_UI() { one_shot(click); }
    void Click_Settings() { one_shot(click); }
    void JumpSound() { one_shot(jump); }
    void PipeSound() { one_shot(floopyPipe); }
    void FloopyStartSound() { one_shot(floopyStart); }
    void FloopyDieSound() { one_shot(floopyDie); }
    void CoinRainSound() { one_shot(coinRain); }
    void SelectSound() { one_shot(selectsound); }
    void BuySound() { one_shot(buy); }
    void CarNavButtonSound() { one_shot(carNav); }
    void BackSound() { one_shot(back); }
    void TicketCollectSound() { one_shot(ticketCollect); }
    void WobbleSound() { one_shot(wobble); }
    void PlaySound();
    void PlayTicketPs();

    // [SECTION] Rewards and links.
    void GetFreeTicket();
    void GiveFreeTicket();
    void GetFreeGift();
    void GiveFreeGift();
    void GiveGift2x();
    void MoreGames();
    // The leaderboard button: through the games service (signs in first when signed out).
    void ShowLeaderBoard();

    // [SECTION] The rating and feedback dialog.
    void AskHavingFun();
    void I_Love_It();
    void I_Hate_It();
    void AskForRating();
    void AskForFeedback();
    void SendToStore();
    void SendMaiL();
    void HideHavingFun();

    // The connectivity check's request while one is under way or kept from the last.
    const WebRequest* connectivity_request() const { return check_.get(); }

private:
    void one_shot(const AudioClip* clip);
    void trigger(const char* name);
    int bought_cars() const;
    void checkInternetConnection();
    Wait CheckInternetStep(Routine& r);

    Ref<Animator> anim;
    Ref<AudioSource> aud;
    WebRequestPtr check_;
    RoutineId check_routine_ = 0;
    char buf_[48] = {};
};

}  // namespace qv
