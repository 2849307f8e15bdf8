// MenuManager: on the menu's camera rig. Decides where the camera is (the idle overview or
// one of the views), moves it there by the rig's animations, answers taps on the car and
// the gift chest and the back key, fades the radio in the Floopy view, runs the gift chest
// and starts a run.
#pragma once

#include "platform/core/engine.h"
#include "platform/core/math.h"

namespace qv {

class Animator;
class AudioSource;
class CameraHandler;
class CarsManager;
class ConstantForce;
class MenuUIManager;
class ParticleSystem;
class Rigidbody;

class MenuManager : public Behaviour, public DumpSection {
public:
    // [SECTION] Scene references and state.
    Ref<Animator> camAnim;
    Ref<Animator> ToDoAnim;
    Ref<Animator> uiAnim;
    Ref<GameObject> TappyWings;
    bool IsZoomedOut = true;
    bool CanInteract = true;
    bool freeRoatation = false;
    bool ToDoActive = false;
    bool AtFlappy = false;
    bool AtShop = false;
    bool AtGift = false;
    bool AtExit = false;
    bool CanTakeGift = false;
    Ref<CameraHandler> camHandler;
    Ref<Rigidbody> rig;
    Ref<ConstantForce> cForce;
    Quat startRot;
    Ref<CarsManager> carMan;
    Ref<MenuUIManager> menuUi;
    Ref<AudioSource> radio;
    Ref<ParticleSystem> giftCoinPs;
    int giftTime = 60;

    void awake() override;
    void start() override;
    void update() override;
    void on_destroy() override;
    void visit_refs(RefVisitor& v) override;

    // [SECTION] Views: each acts only from the idle overview; GoToIdle only from a view.
    void ActivatFreeRotation();
    void DeactivatFreeRotation();
    void GoToSettings();
    void GoToTasks();
    void GoToShop();
    void GoToFloopy();
    void GoToGift();
    void GoToIdle();
    void PlayGame();
    void UnAtExit() { AtExit = false; }
    // Reads the back key (escape) and does what it asks.
    void BackButton();
    // What the back key does, from any state: the on-screen back button (the only way
    // out of the car view, where the key is not read).
    void Back();

    // [SECTION] The gift chest.
    void CheckGift();
    void ShowGiftTime(int t);
    void MakeGiftAvailable();
    void TakeGift();
    void ShowGiftDoubler();
    void PlayGiftCoinPs();
    void DoubleGiftCoins();
    void HideGiftDoubler();

    // The view the camera is in or moving to, as the trace and the dump name it.
    const char* view_name() const;

    const char* dump_name() const override { return "menu"; }
    void dump(JsonWriter& w) override;

private:
    void trace_view();
    void TapObjects();
    void RotateWings();

    char buf_[48] = {};
    const char* view_ = nullptr;  // as last traced
};

}  // namespace qv
