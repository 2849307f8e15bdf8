// UIManager: the run's HUD. Counters, hold buttons, power icon, pause menu and the
// game-over score screen. Its animator runs on unscaled time so the pause menu moves.
#pragma once

#include "platform/audio/audio_clip.h"
#include "platform/core/engine.h"

namespace qv {

class Animator;
class CarController;
class Outline;
class ShareImage;
class Slider;
class Text;
class TouchControls;

class UIManager : public Behaviour {
public:
    static inline UIManager* uiMan = nullptr;

    Ref<TouchControls> left, right, run;
    Ref<Text> distanceText;
    Ref<Text> coinsText;
    Ref<Text> tDist;
    Ref<Text> tCoins;
    Ref<Text> bestScore;
    Ref<Text> speedText;
    Ref<Slider> crazySlider;
    bool powerReady = false;
    Ref<GameObject> pJump, pNos, pFly, pShoot, pCoin;
    Ref<GameObject> coin2xButton;
    Ref<GameObject> heliFrame;
    Ref<GameObject> playbutton;
    Ref<GameObject> restartButton;
    Ref<GameObject> rays;
    const AudioClip* ScoreInSound = nullptr;
    int roundCoins = 0;
    // Not of the scene contract: the pulsing "hold the throttle" hint, gone at the first press.
    Ref<GameObject> throttleHint;

    void awake() override;
    void start() override;
    void update() override;
    void on_destroy() override;
    void visit_refs(RefVisitor& v) override;

    void UpdateDist(const char* dist);
    void UpdateSpeedText(float speed);
    void UpdateCoinsText();
    void UpdateCrazySlider(float value_);
    void ShowGoCrazy();
    void AddStar(int i);
    void RunPowerWheel(int powNum);
    void UsePower();
    void HidePowerUI();
    void Pause();
    void Continue();
    void GameOver(const char* dist);
    void ScoreIn();
    void PopoSound();
    void GetDoubleCoins();
    void Give2xCoins();
    void Restart();
    void BackToMenu();
    // Bound to the HUD animation's event once the power icon has been presented.
    void PowerShown() { powerReady = true; }

    ShareImage* share_image() const { return sharer.get(); }

private:
    void leave_run(int scene);
    void focus(GameObject* button);

    Ref<Outline> speedOutline;
    Ref<Animator> anim;
    Ref<CarController> player;
    Ref<ShareImage> sharer;
    int coin_trigger_ = -1;
    char buf_[64] = {};
};

}  // namespace qv
