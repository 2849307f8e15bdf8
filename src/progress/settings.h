// Settings: the menu's settings corner, tappable scene objects rather than buttons. Restores
// music, shadows and the resolution at the menu's start, applies and stores each change,
// and hands the music and shadow switches to ProgressManager for the run and Floopy.
#pragma once

#include <vector>

#include "platform/core/engine.h"

namespace qv {

class Animator;
class AudioSource;
class Light;
class MenuUIManager;

class Settings : public Behaviour, public DumpSection {
public:
    static constexpr int kNeverChosen = 11;  // "resolution" before the player picks one

    bool Music = true;
    bool Shadow = true;
    Ref<Animator> anim;                  // the object's own, taken at the first frame
    std::vector<Ref<GameObject>> suns;   // decorative
    Ref<Light> light;                    // the scene's main light
    Ref<AudioSource> radioPlayer;        // the menu music
    std::vector<Ref<GameObject>> resTexts;  // labels of the three resolutions, lowest first
    Ref<MenuUIManager> menuUI;           // found at the first frame on the object tagged "UI"
    int resId = 0;
    float f = 0;                         // the suns' bobbing phase, radians

    void awake() override;
    void start() override;
    void update() override;
    void on_destroy() override;
    void visit_refs(RefVisitor& v) override;

    // What a tap that reached `o` does (the click included); true when it was one of the
    // corner's objects.
    bool Tap(GameObject& o);
    // The resolution `index` of ProgressManager fitted inside the display, as applied.
    void ResolutionFor(int index, int& width, int& height) const;

    const char* dump_name() const override { return "settings"; }
    void dump(JsonWriter& w) override;

private:
    void RestoreSettings();
    void ToggleMusic();
    void ToggleShadow();
    void TogglePixels();
    void OpenSocialLinks(int i);
    void RotateSuns();
    void ApplyResolution(int index);
    void fire(const char* trigger);
};

}  // namespace qv
