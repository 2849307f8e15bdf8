// Settings. A stored resolution outside 0-2 (a damaged store) counts as never chosen, and
// every resolution is fitted inside the display, so a store written on a bigger display
// (or the 1920x1080 rule on a narrow one) never asks for a mode the display cannot show.
#include "progress/settings.h"

#include <algorithm>
#include <cmath>

#include "platform/anim/animator.h"
#include "platform/audio/audio_source.h"
#include "platform/core/screen.h"
#include "platform/core/trace.h"
#include "platform/input/input.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/storage/prefs.h"
#include "platform/services/links.h"
#include "platform/ui/event_system.h"
#include "menu/menu_ui_manager.h"
#include "progress/progress_manager.h"
#include "services/build_settings.h"

namespace qv {

namespace {
// Holds the music, shadow and resolution choices and carries them to the scene, the screen, the
// stored preferences and ProgressManager. start() finds the animator and menu, then restores the
// stored choices. update() turns a press into a ray and gives the object it hits to Tap(), which
// picks a switch or a link; each switch changes its field, applies it, stores it and traces it.
// ProgressManager must exist, with screenReses filled, before start() runs.
Prefs& prefs() { return *Prefs::current(); }

void trace_setting(const char* name, int value) {
    Trace& t = trace();
    if (!t.enabled()) return;
    JsonLine l = t.begin("setting");
    l.str("name", name).integer("value", value);
    t.emit(l);
}
}  // namespace

void Settings::visit_refs(RefVisitor& v) {
    v(anim);
    for (auto& s : suns) v(s);
    v(light);
    v(radioPlayer);
    for (auto& r : resTexts) v(r);
    v(menuUI);
}

void Settings::awake() { Engine::current().add_dump_section(this); }

void Settings::on_destroy() {
    if (Engine::exists()) Engine::current().remove_dump_section(this);
}

void Settings::start() {
    anim = game_object().get_component<Animator>();
    // menuUI stays empty when no object carries the tag, which is why Tap() tests it.
    if (GameObject* ui = world().find_with_tag("UI")) menuUI = ui->get_component<MenuUIManager>();
    RestoreSettings();
}

void Settings::fire(const char* trigger) {
    if (anim) anim->set_trigger(trigger);
}

void Settings::RestoreSettings() {
    Prefs& p = prefs();
    // A missing key reads as 1, so both switches are on at a first start; a stored value other
    // than 1 means off.
    Music = p.get_int("Music", 1) == 1;
    Shadow = p.get_int("Shadow", 1) == 1;
    // Only the off states are applied here. Nothing is fired for an on state, so the scene has to
    // begin with the radio and the shadows on.
    if (!Music) {
        fire("RadioOff");
        if (radioPlayer) radioPlayer->stop();
    }
    if (!Shadow) {
        fire("ShadowOff");
        if (light) light->set_shadows(ShadowMode::none);
    }
    ProgressManager& pm = *ProgressManager::progress;
    pm.IsMusicOn = Music;
    pm.IsShadowOn = Shadow;
    int stored = p.get_int("resolution", kNeverChosen);
    if (stored >= 0 && stored <= 2) {
        resId = stored;
    } else {
        // Chosen by the device's memory, and not stored until the player picks one.
        int mb = Screen::current().system_memory_mb();
        // For example, 1500 MB picks 0, 2500 MB picks 1, and exactly 3000 MB picks 2.
        resId = mb < 2000 ? 0 : mb < 3000 ? 1 : 2;
    }
    ApplyResolution(resId);
}

// [SECTION] Taps and every frame

void Settings::update() {
    const Input& in = input();
    // The touch count is tested first, so touch(0) is read only when there is one. A press over a
    // widget stops here and does not reach the objects behind it.
    if (in.pointer_down() && !(in.touch_count() > 0 && EventSystem::current().is_pointer_over_ui(in.touch(0).id))) {
        Camera* cam = Camera::main();
        PhysicsWorld* physics = PhysicsWorld::find();
        RaycastHit hit;
        // Trigger colliders count as hits too. Without a main camera or a physics world the press
        // does nothing.
        if (cam && physics &&
            physics->raycast(cam->screen_point_to_ray(in.pointer_position()), kInfiniteDistance, kAllLayers, &hit,
                             QueryTriggers::kCollide))
            Tap(hit.collider->game_object());
    }
    RotateSuns();
    const float dt = game_time().delta_time();
    for (size_t i = 0; i < resTexts.size(); ++i) {
        GameObject* label = resTexts[i].get();
        if (!label) continue;
        // The chosen label heads for full size and the others for zero, so only the current choice
        // stays visible.
        Vec3 target = int(i) == resId ? Vec3{1, 1, 1} : Vec3{0, 0, 0};
        // Each step starts from the label's present scale, so a change of choice halfway turns
        // smoothly. The factor follows the frame time: at 60 frames per second it is about 0.17.
        label->transform().set_local_scale(blend(label->transform().local_scale(), target, dt * 10));
    }
}

// The first match wins, and names are mixed with tags, so renaming or retagging a scene object
// breaks its switch. An unknown object returns false without telling the menu.
bool Settings::Tap(GameObject& o) {
    if (o.name() == "Radio")
        ToggleMusic();
    else if (o.compare_tag("Shadow"))
        ToggleShadow();
    else if (o.compare_tag("Pixels"))
        TogglePixels();
    else if (o.name() == "Facebook")
        OpenSocialLinks(1);
    else if (o.name() == "Twitter")
        OpenSocialLinks(2);
    else if (o.name() == "Youtube")
        OpenSocialLinks(3);
    else if (o.name() == "Instagram")
        OpenSocialLinks(4);
    else
        return false;
    if (menuUI) menuUI->Click_Settings();
    return true;
}

void Settings::OpenSocialLinks(int i) {
    // A number outside 1 to 4 gives an empty page, and an empty page opens nothing.
    std::string_view page = i == 1   ? build_settings::facebook_page()
                            : i == 2 ? build_settings::twitter_page()
                            : i == 3 ? build_settings::youtube_page()
                            : i == 4 ? build_settings::instagram_page()
                                     : std::string_view();
    if (!page.empty()) open_link(std::string(page));
}

void Settings::RotateSuns() {
    const float dt = game_time().delta_time();
    for (auto& s : suns) {
        GameObject* sun = s.get();
        if (!sun) continue;
        // Scaled by frame time, this adds 4 per second about y and 2 about z at any frame rate.
        sun->transform().rotate(Vec3{0, 1, 0.5f} * (dt * 4));
        // The position is set outright, not added to, so the sun swings within 0.05 of its
        // parent's origin and cannot drift.
        sun->transform().set_local_position({0, 0.05f * std::sin(f), 0});
    }
    // Advanced once per frame, after the loop, so all the suns bob in step. At 0.5 per second a
    // full swing takes about 12.6 seconds.
    f += dt * 0.5f;
}

// [SECTION] The three switches

void Settings::ToggleMusic() {
    Music = !Music;
    if (!Music) {
        fire("RadioOff");
        if (radioPlayer) radioPlayer->pause();
    } else {
        fire("RadioOn");
        if (radioPlayer) radioPlayer->play();
    }
    // Stored as 1 or 0, the form RestoreSettings() compares against.
    prefs().set_int("Music", Music ? 1 : 0);
    ProgressManager::progress->IsMusicOn = Music;
    trace_setting("Music", Music);
}

void Settings::ToggleShadow() {
    Shadow = !Shadow;
    if (!Shadow) {
        fire("ShadowOff");
        if (light) light->set_shadows(ShadowMode::none);
    } else {
        fire("ShadowOn");
        if (light) light->set_shadows(ShadowMode::hard);
    }
    prefs().set_int("Shadow", Shadow ? 1 : 0);
    ProgressManager::progress->IsShadowOn = Shadow;
    trace_setting("Shadow", Shadow);
}

void Settings::TogglePixels() {
    // Steps 0, 1, 2 and back to 0.
    resId = resId + 1 > 2 ? 0 : resId + 1;
    ApplyResolution(resId);
    prefs().set_int("resolution", resId);
    trace_setting("resolution", resId);
}

void Settings::ResolutionFor(int index, int& width, int& height) const {
    // The clamp keeps the array access in range for any index.
    Vec2 r = ProgressManager::progress->screenReses[size_t(std::clamp(index, 0, 2))];
    width = int(r.x);
    height = int(r.y);
    const Screen& s = Screen::current();
    const int dw = s.display_width(), dh = s.display_height();
    // An unknown display size, or an empty entry, skips the fitting and avoids a division by zero.
    if (dw > 0 && dh > 0 && width > 0 && height > 0 && (width > dw || height > dh)) {
        // One factor for both sides keeps the shape, and it is worked out before either side
        // changes. On a 1200x1920 display the top entry is 1920x1080; k is the smaller of 0.625
        // and about 1.78, giving 1200x675.
        float k = std::min(float(dw) / float(width), float(dh) / float(height));
        // Cutting to a whole number could reach 0, so each side is held at 1 or more.
        width = std::max(1, int(float(width) * k));
        height = std::max(1, int(float(height) * k));
    }
}

void Settings::ApplyResolution(int index) {
    int w = 0, h = 0;
    ResolutionFor(index, w, h);
    // A window stays a window on a desktop; full screen changes its mode.
    Screen::current().set_resolution(w, h, Screen::current().fullscreen());
}

// [SECTION] Dump

void Settings::dump(JsonWriter& w) {
    int rw = 0, rh = 0;
    // Worked out afresh from resId, so the dump shows the size the settings ask for, not one read
    // back from the screen.
    ResolutionFor(resId, rw, rh);
    w.begin_object();
    w.key("Music").value(Music);
    w.key("Shadow").value(Shadow);
    w.key("resId").value(resId);
    w.key("resolution").begin_array().value(rw).value(rh).end_array();
    w.end_object();
}

}  // namespace qv
