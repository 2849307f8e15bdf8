// The run's effects hub on the real run: the coin sound ladder read from the trace, the
// power box lifted away, the skid fade on game time, the music by its setting across pause
// and resume, and the shared material's offset put back when leaving.
#include <string>

#include "platform/audio/audio_source.h"
#include "platform/render/light.h"
#include "platform/render/render_device.h"
#include "platform/render/render_system.h"
#include "progress/progress_manager.h"
#include "run_test_fixture.h"
#include "world/my_pool_new.h"

namespace qv::test {
namespace {

// Calls the effects hub directly or drives the car, then compares the audio sources, the light,
// the power box and the shared material with worked-out timings. Everything is reached through the
// current run's hub, so a run must be started first. Settings that have to be in place from the
// start are written in the callback passed to start_run, and the tests put them back on
// afterwards.
class FxTest : public RunTest {
protected:
    FxManager& fx() { return *FxManager::fxMan; }
    // The pitch of every coin sound since the run started, in order.
    std::vector<double> coin_pitches() {
        std::vector<double> out;
        // The player's name is part of the filter, so the same clip played from another source is
        // not counted in the ladder.
        for (const std::string& l : trace_lines({"\"ev\":\"sound\"", "\"clip\":\"coinSound\"", "CoinPlayer"})) {
            auto at = l.find("\"pitch\":");
            // The key with its quotes and colon is 8 characters long, so parsing starts at the
            // number and stops at the first character that cannot belong to it.
            out.push_back(std::stod(l.substr(at + 8)));
        }
        return out;
    }
    void music_setting(bool on) {
        ProgressManager::progress->IsMusicOn = on;
    }
};

TEST_F(FxTest, CoinChainClimbsATenthACoinAndFallsBackToPointNineAfterAPause) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    const double p = fx().coinPlayer->pitch();
    // Coins fall at 0, 0.2 and 0.4 s. Each sounds at the current pitch and then raises it by 0.1,
    // so the trace shows p, p + 0.1 and p + 0.2 while the player ends at p + 0.3.
    for (int i = 0; i < 3; ++i) {
        fx().CoinParticle(car_pos());
        run_for(0.2);
    }
    EXPECT_NEAR(fx().coinPlayer->pitch(), p + 0.3, 1e-5) << "each 0.55 s check found a newer coin";
    run_for(0.4);
    fx().CoinParticle(car_pos());
    std::vector<double> got = coin_pitches();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_NEAR(got[0], p, 1e-4);
    EXPECT_NEAR(got[1], p + 0.1, 1e-4);
    EXPECT_NEAR(got[2], p + 0.2, 1e-4);
    EXPECT_NEAR(got[3], 0.9, 1e-4) << "0.6 s after the chain's last coin";
    // The drop comes between 0.5 and 0.55 s of game time after the last coin.
    run_for(0.5);
    // The fourth coin sounded at 0.9 and raised the pitch to 1.0, which still holds 0.5 s later;
    // by 0.6 s it is back at 0.9.
    EXPECT_NEAR(fx().coinPlayer->pitch(), 1.0, 1e-5);
    run_for(0.1);
    EXPECT_NEAR(fx().coinPlayer->pitch(), 0.9, 1e-5);
}

TEST_F(FxTest, PowerBoxRisesTwentyUnitsASecondGrowingAndIsHiddenFromHeightTwenty) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    GameObject& box = *MyPoolNew::poolNew->GetPower();
    box.set_active(true);
    box.transform().set_position(car_pos() + Vec3{0, 0.1f, 40});
    // Handing the box to the hub is what starts the lift; no touch is needed.
    fx().powerUp = &box;
    // One frame runs before the baselines are read, so the measured rise covers 0.25 s of steady
    // motion: 0.25 * 20 = 5.
    frame();
    const float y0 = box.transform().position().y;
    const float s0 = box.transform().local_scale().x;
    run_for(0.25);
    EXPECT_NEAR(box.transform().position().y - y0, 5, 0.2f) << "20 units a second";
    EXPECT_GT(box.transform().local_scale().x, s0);
    EXPECT_LT(box.transform().local_scale().x, 4);
    // With the 0.25 s before, this makes 1.05 s, or about 21 units at full rate, enough to pass
    // height 20.
    run_for(0.8);
    EXPECT_FALSE(box.active_self()) << "gone once it reached height 20";

    // A box already at 20 goes at the next frame, without moving.
    box.set_active(true);
    box.transform().set_position(car_pos() + Vec3{0, 20, 40});
    fx().powerUp = &box;
    frame();
    EXPECT_FALSE(box.active_self());
    EXPECT_FLOAT_EQ(box.transform().position().y, 20);
}

TEST_F(FxTest, SkidSoundFadesInOverPointOneFiveSecondsAndHoldsWhilePaused) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    immortal();
    AudioSource& skid = *fx().skidPlayer;
    key(Key::kUp, true);
    run_for(1.5);
    EXPECT_FALSE(car().IsDrifting);
    EXPECT_FLOAT_EQ(skid.volume(), 0);
    // Letting go above 2 display units: the car slides.
    key(Key::kUp, false);
    frame();
    ASSERT_TRUE(car().IsDrifting);
    // The release frame already counted, so the fade has run 0.1 s of its 0.15 s: two thirds of
    // the full 0.6 is 0.4.
    run_for(0.1 - kFrame);
    EXPECT_NEAR(skid.volume(), 0.4f, 0.03f);
    hud().Pause();
    const float held = skid.volume();
    run_for(0.5);
    EXPECT_FLOAT_EQ(skid.volume(), held) << "no game time, no fade";
    hud().Continue();
    // 0.2 s of game time in all, past the end of the fade, so the volume must sit exactly at its
    // 0.6 limit.
    run_for(0.1);
    EXPECT_FLOAT_EQ(skid.volume(), 0.6f);
}

TEST_F(FxTest, MusicFollowsPauseAndResumeOnlyWhenItsSettingIsOn) {
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "music on" : "music off");
        ASSERT_NO_FATAL_FAILURE(start_run(kBootCar, {}, [&] { music_setting(on); }));
        AudioSource& music = *fx().musicPlayer;
        EXPECT_EQ(music.game_object().active_in_hierarchy(), on);
        EXPECT_EQ(music.is_playing(), on);
        // Twice, so that a resume is also shown to leave the music ready for the next pause.
        for (int i = 0; i < 2; ++i) {
            hud().Pause();
            EXPECT_FALSE(music.is_playing());
            EXPECT_EQ(music.is_paused(), on);
            hud().Continue();
            run_for(0.1);
            EXPECT_EQ(music.is_playing(), on);
        }
        // An unpause with no pause before it must not start music that is switched off.
        fx().PauseMusic(false);
        EXPECT_EQ(music.is_playing(), on) << "never started while switched off";
    }
    // The loop ends with the setting off, so it is put back for whatever runs next.
    music_setting(true);
}

TEST_F(FxTest, ShadowSettingOffSwitchesTheMainLightsShadowsOff) {
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        ASSERT_NO_FATAL_FAILURE(start_run(kBootCar, {}, [&] { ProgressManager::progress->IsShadowOn = on; }));
        // Only none against any other mode is compared, so the test does not depend on which kind
        // of shadow the light uses.
        EXPECT_EQ(fx().bulb->shadows() != ShadowMode::none, on);
    }
    ProgressManager::progress->IsShadowOn = true;
}

TEST_F(FxTest, ResetRainbowPutsTheSharedMaterialsOffsetBack) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    RenderDevice& d = RenderSystem::current().device();
    const MaterialDesc* m = d.material_desc(fx().mainTex);
    ASSERT_NE(m, nullptr);
    // A copy is changed and sent back through the device, so the other fields of the shared
    // material keep their values.
    MaterialDesc moved = *m;
    moved.texture_offset = {0.3f, 0.7f};
    d.update_material(fx().mainTex, moved);
    fx().ResetRainbow();
    // Fetched again after the reset, so the check does not lean on a pointer taken before the
    // updates.
    m = d.material_desc(fx().mainTex);
    EXPECT_FLOAT_EQ(m->texture_offset.x, 0);
    EXPECT_FLOAT_EQ(m->texture_offset.y, 0);
}

}  // namespace
}  // namespace qv::test
