// The settings corner: the first start's choice by memory, the resolution switch and the
// display's limits, music and shadows applied, stored and handed on, kept over a restart.
#include <gtest/gtest.h>

#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/backend/null/null_audio_device.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/screen.h"
#include "menu/menu_ui_manager.h"
#include "platform/input/input.h"
#include "platform/services/links.h"
#include "progress/bank.h"
#include "services/build_settings.h"
#include "platform/render/light.h"
#include "platform/storage/prefs.h"
#include "progress/progress_manager.h"
#include "progress/settings.h"

namespace qv {
namespace {

// Builds a small world around the Settings corner and taps named or tagged objects to see where
// each choice ends up. A tap changes the corner's own field, the stored key, the ProgressManager
// flag that a run reads, and the radio, light or screen itself. Closing the corner and opening
// another on the same store stands for the menu's next start, so a choice has to come back from
// Prefs. Screen and LinkOpener are shared by the whole process, so the fixture sets them up anew
// for each test.
class SettingsCorner : public ::testing::Test {
protected:
    SettingsCorner() : audio(std::make_unique<NullAudioDevice>(8)) {
        engine.add_module(&audio);
        set_log_quiet(true);
        prefs.open_in_memory();
        prefs.make_current();
        screen().set_backend(nullptr);
        screen().lock_resolution(false);
        screen().set_display(1920, 1080);
        // With this much memory an unset resolution becomes index 2, the starting point of the
        // tests that do not change it.
        screen().set_memory_mb(4096);
        screen().set_size(1280, 720);
        pm = &engine.world().create("ProgressManager").add_component<ProgressManager>();
        engine.world().create("Bank").add_component<Bank>();
        GameObject& ui = engine.world().create("UI");
        ui.set_tag("UI");
        clicks = &ui.add_component<AudioSource>();
        menu_ui = &ui.add_component<MenuUIManager>();
        menu_ui->click = &click;
        LinkOpener::install(&links);
        engine.step_frame(0.02);  // fills the offered resolutions from the display
    }
    // The opener is taken out first because links is a member about to go, and the world is
    // emptied while the audio system, store and clips its objects use still exist.
    ~SettingsCorner() override {
        LinkOpener::install(nullptr);
        engine.world().destroy_all();
        set_log_quiet(false);
    }
    static Screen& screen() { return Screen::current(); }

    // The menu's settings corner: the radio playing its music, the scene's light.
    Settings& open_corner() {
        GameObject& radio = engine.world().create("RadioPlayer");
        auto& src = radio.add_component<AudioSource>();
        src.set_clip(&music);
        src.set_loop(true);
        src.play();
        GameObject& sun = engine.world().create("Light");
        auto& l = sun.add_component<Light>();
        GameObject& corner = engine.world().create("Settings");
        auto& s = corner.add_component<Settings>();
        s.radioPlayer = &src;
        s.light = &l;
        // One label for each resolution index, 0 to 2.
        for (int i = 0; i < 3; ++i) s.resTexts.emplace_back(&engine.world().create("Res"));
        // The corner takes up its stored or default choices in this frame, so callers can check
        // them as soon as they get the reference.
        engine.step_frame(0.02);
        return s;
    }
    // Only the corner goes: its radio, light and labels stay in the world until the fixture ends,
    // and the next open_corner makes new ones. The reference must not be used afterwards.
    void close_corner(Settings& s) {
        engine.world().destroy(s.game_object());
        engine.step_frame(0.02);
    }
    GameObject& thing(const char* name, const char* tag = nullptr) {
        GameObject& o = engine.world().create(name);
        if (tag) o.set_tag(tag);
        return o;
    }
    bool music_sounds(const Settings& s) const { return s.radioPlayer->is_playing(); }

    Input input;
    Engine engine;
    AudioSystem audio;
    Prefs prefs;
    ProgressManager* pm = nullptr;
    MenuUIManager* menu_ui = nullptr;
    AudioSource* clicks = nullptr;
    RecordingLinks links;
    AudioClip click = AudioClip::from_float("click", 1, 1000, std::vector<float>(100, 0.1f));
    AudioClip music = AudioClip::from_float("music", 1, 1000, std::vector<float>(4000, 0.1f));
};

TEST_F(SettingsCorner, FirstStartPicksTheResolutionByMemoryWithoutStoringIt) {
    struct Case { int mb; int id; int w, h; } cases[] = {{1500, 0, 960, 540}, {2500, 1, 1440, 810}, {4096, 2, 1920, 1080}};
    for (auto& c : cases) {
        screen().set_memory_mb(c.mb);
        Settings& s = open_corner();
        EXPECT_EQ(s.resId, c.id) << c.mb;
        EXPECT_EQ(screen().width(), c.w) << c.mb;
        EXPECT_EQ(screen().height(), c.h) << c.mb;
        // The later cases depend on this: had the first start stored index 0, the corners opened
        // with 2500 and 4096 MB would read it back and not choose by memory.
        EXPECT_FALSE(prefs.has_key("resolution"));
        EXPECT_TRUE(s.Music && s.Shadow);
        EXPECT_TRUE(pm->IsMusicOn && pm->IsShadowOn);
        EXPECT_TRUE(music_sounds(s));
        EXPECT_EQ(s.light->shadows(), ShadowMode::soft);  // the scene's own, untouched
        close_corner(s);
    }
}

TEST_F(SettingsCorner, TheResolutionSwitchCyclesStoresAndShowsOneLabel) {
    Settings& s = open_corner();
    GameObject& pixels = thing("ResSwitch", "Pixels");
    // The corner opens at index 2 with 4096 MB, so the first tap wraps round to 0 and the third is
    // back at 2.
    const int expect[] = {0, 1, 2};
    for (int id : expect) {
        EXPECT_TRUE(s.Tap(pixels));
        EXPECT_EQ(s.resId, id);
        EXPECT_EQ(prefs.get_int("resolution", -1), id);
        EXPECT_EQ(screen().width(), int(pm->screenReses[size_t(id)].x));
    }
    // 60 frames of 0.02 are 1.2 seconds, enough for the label scales to settle: the chosen one at
    // 1, the others at 0.
    for (int i = 0; i < 60; ++i) engine.step_frame(0.02);
    EXPECT_NEAR(s.resTexts[2]->transform().local_scale().x, 1.0f, 1e-3f);
    EXPECT_NEAR(s.resTexts[0]->transform().local_scale().x, 0.0f, 1e-3f);
}

TEST_F(SettingsCorner, AResolutionTheDisplayCannotTakeIsFittedInsideIt) {
    // A display higher than 1100 pixels is offered 1920x1080, whatever its width.
    screen().set_display(1080, 1920);
    // The fixture's first frame has already filled the list for a 1920x1080 display, so it is
    // filled again for this one.
    pm->FillResolutions(1080, 1920);
    prefs.set_int("resolution", 2);
    Settings& s = open_corner();
    // 1920x1080 is too wide for 1080 pixels and shrinks in proportion: 1080 * 1080 / 1920 = 607.5,
    // cut to 607.
    EXPECT_EQ(screen().width(), 1080);
    EXPECT_EQ(screen().height(), 607);
    int w = 0, h = 0;
    s.ResolutionFor(0, w, h);
    // 960 already fits in a width of 1080 and is left as it is.
    EXPECT_EQ(w, 960);
    close_corner(s);
    // A damaged stored index counts as never chosen and stays as it is.
    prefs.set_int("resolution", 7);
    // Index 7 is outside 0 to 2, so memory decides again; 1500 MB makes that 0, which differs from
    // the 2 used above.
    screen().set_memory_mb(1500);
    Settings& again = open_corner();
    EXPECT_EQ(again.resId, 0);
    EXPECT_EQ(prefs.get_int("resolution"), 7);
}

TEST_F(SettingsCorner, MusicOffIsStoredHandedOnAndSilentFromTheNextStart) {
    Settings& s = open_corner();
    GameObject& radio = thing("Radio");
    EXPECT_TRUE(s.Tap(radio));
    EXPECT_FALSE(music_sounds(s));
    // The default is the opposite of the expected value, here and in the similar checks below, so
    // a key that was never written fails the test.
    EXPECT_EQ(prefs.get_int("Music", 1), 0);
    EXPECT_FALSE(pm->IsMusicOn);
    // The listener's pause and resume (a run's pause screen) do not start it.
    audio.set_paused_all(true);
    engine.step_frame(0.02);
    audio.set_paused_all(false);
    engine.step_frame(0.02);
    EXPECT_FALSE(music_sounds(s));
    close_corner(s);
    // Put back by hand, so that the false seen after the next start can only come from the stored
    // choice.
    pm->IsMusicOn = true;

    Settings& next = open_corner();  // the menu's next start
    EXPECT_FALSE(next.Music);
    EXPECT_FALSE(music_sounds(next));
    EXPECT_FALSE(pm->IsMusicOn);
    EXPECT_TRUE(next.Tap(radio));
    EXPECT_TRUE(music_sounds(next));
    EXPECT_EQ(prefs.get_int("Music", 0), 1);
    EXPECT_TRUE(pm->IsMusicOn);
}

TEST_F(SettingsCorner, ShadowsOffReachTheLightTheStoreAndTheRun) {
    Settings& s = open_corner();
    GameObject& sw = thing("ShadowSwitch", "Shadow");
    EXPECT_TRUE(s.Tap(sw));
    EXPECT_EQ(s.light->shadows(), ShadowMode::none);
    EXPECT_EQ(prefs.get_int("Shadow", 1), 0);
    EXPECT_FALSE(pm->IsShadowOn);
    close_corner(s);

    Settings& next = open_corner();
    EXPECT_EQ(next.light->shadows(), ShadowMode::none);
    EXPECT_FALSE(pm->IsShadowOn);
    EXPECT_TRUE(next.Tap(sw));
    // Switching on again gives hard shadows, not the soft ones the light has before the switch is
    // first used.
    EXPECT_EQ(next.light->shadows(), ShadowMode::hard);
    EXPECT_TRUE(pm->IsShadowOn);
}

TEST_F(SettingsCorner, SignsOpenTheirPagesAndEveryCornerObjectClicks) {
    Settings& s = open_corner();
    struct Case { const char* name; std::string_view page; } cases[] = {
        {"Facebook", build_settings::facebook_page()},
        {"Twitter", build_settings::twitter_page()},
        {"Youtube", build_settings::youtube_page()},
        {"Instagram", build_settings::instagram_page()},
    };
    for (auto& c : cases) {
        // Silences the click of the case before, so that the count after the tap is of this tap
        // alone.
        clicks->stop();
        EXPECT_TRUE(s.Tap(thing(c.name)));
        // back() on an empty list is undefined, so the test has to stop here if no page was
        // opened.
        ASSERT_FALSE(links.opened.empty());
        EXPECT_EQ(links.opened.back(), c.page) << c.name;
        EXPECT_EQ(clicks->one_shots_playing(), 1) << c.name;
    }
    clicks->stop();
    EXPECT_TRUE(s.Tap(thing("Radio")));
    EXPECT_EQ(clicks->one_shots_playing(), 1);
}

TEST_F(SettingsCorner, OtherSceneryIsNotASwitchAndMakesNoSound) {
    Settings& s = open_corner();
    EXPECT_FALSE(s.Tap(thing("Tree", "Untagged")));
    // Names are matched by exact case: "Radio" is the switch, "radio" is scenery.
    EXPECT_FALSE(s.Tap(thing("radio")));
    EXPECT_FALSE(s.Tap(thing("SocialSign1")));
    EXPECT_TRUE(s.Music && s.Shadow);
    // 11 is no resolution index, so getting it back shows that nothing was stored.
    EXPECT_EQ(prefs.get_int("resolution", 11), 11);
    EXPECT_TRUE(links.opened.empty());
    EXPECT_EQ(clicks->one_shots_playing(), 0);
}

}  // namespace
}  // namespace qv
