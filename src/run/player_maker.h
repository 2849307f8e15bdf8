// PlayerMaker: survives every scene load; loads scenes behind the loading overlay,
// holds the chosen car and makes its copy for a run, and plays interface sounds that
// must outlive a scene change.
#pragma once

#include <vector>

#include "platform/core/engine.h"

namespace qv {

class Animator;
class AudioClip;
class AudioSource;

class PlayerMaker : public Behaviour {
public:
    static inline PlayerMaker* pMaker = nullptr;

    int selectedCarId = 0;
    int sceneToLoad = 0;
    // One car template per garage car, in garage order.
    std::vector<Ref<GameObject>> realCars;

    void awake() override;
    void start() override;
    void on_destroy() override;
    void visit_refs(RefVisitor& v) override { v(realCars); }

    void LoadScene(int sceneNum);
    void LoadLevel();
    void HideLoading();
    void HideLoadingNow();
    GameObject& GiveRealCar();
    void PlayGlobalSound(const AudioClip* clip);

    bool is_loading() const { return IsLoading; }

private:
    Wait hide_after_real_time(Routine& r);

    bool IsLoading = false;
    Ref<Animator> loadingAnim;
    Ref<AudioSource> aud;
};

}  // namespace qv
