// AudioSource and AudioSystem over the null device: overlapping one-shots, pause of one
// source and of everything, settings reaching the voices, placement, deactivation, scene
// loads, the voice pool running out, and the trace line of every start.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/audio/audio_listener.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/backend/null/null_audio_device.h"
#include "platform/core/trace.h"

namespace qv {
namespace {

AudioClip tone_clip(const char* name, float seconds) {
    return AudioClip::from_float(name, 1, 1000, std::vector<float>(size_t(seconds * 1000), 0.1f));
}

class AudioSourceTest : public ::testing::Test {
protected:
    AudioSourceTest()
        : audio_(std::make_unique<NullAudioDevice>(kVoices)),
          dev_(static_cast<NullAudioDevice&>(audio_.device())) {
        engine_.register_scene(0, "a", [](World&) {});
        engine_.register_scene(1, "b", [](World&) {});
        engine_.load_scene_now(0);
        engine_.add_module(&audio_);
    }

    AudioSource& source(const char* name) {
        GameObject& o = engine_.world().create(name);
        return o.add_component<AudioSource>();
    }
    // Frames of real time; the audio update runs in each.
    void frames(int n, float dt = 0.1f) {
        for (int i = 0; i < n; ++i) engine_.step_frame(dt);
    }
    // Voices now sounding for `s`, by clip name.
    std::vector<std::string> heard(const AudioSource& s) const {
        std::vector<std::string> out;
        for (int v = 0; v < audio_.voice_count(); ++v)
            if (audio_.voice_owner(v) == &s && dev_.audible(v)) out.push_back(audio_.voice_clip(v)->name());
        return out;
    }
    int voice_of(const AudioSource& s, const AudioClip& c) const {
        for (int v = 0; v < audio_.voice_count(); ++v)
            if (audio_.voice_owner(v) == &s && audio_.voice_clip(v) == &c) return v;
        return -1;
    }

    static constexpr int kVoices = 16;
    Engine engine_;
    AudioSystem audio_;
    NullAudioDevice& dev_;
    AudioClip a_ = tone_clip("a", 0.5f);
    AudioClip b_ = tone_clip("b", 1.0f);
    AudioClip music_ = tone_clip("music", 2.0f);
};

TEST_F(AudioSourceTest, OneShotsOverlapOnOneSourceAndEndOnTheirOwn) {
    AudioSource& s = source("hub");
    s.set_clip(&music_);
    s.set_loop(true);
    s.play();
    s.play_one_shot(a_);
    s.play_one_shot(a_);
    s.play_one_shot(b_, 0.5f);
    frames(1);
    EXPECT_EQ(heard(s).size(), 4u);
    EXPECT_EQ(s.one_shots_playing(), 3);
    EXPECT_NEAR(dev_.voice(voice_of(s, b_)).params.gain, 0.5f, 1e-6f);

    frames(6);  // 0.7 s: both "a" shots are over, "b" and the looping clip go on
    EXPECT_EQ(s.one_shots_playing(), 1);
    EXPECT_TRUE(s.is_playing());
    frames(5);  // 1.2 s
    EXPECT_EQ(s.one_shots_playing(), 0);
    EXPECT_EQ(heard(s), std::vector<std::string>{"music"});
    EXPECT_EQ(audio_.voices_in_use(), 1);

    // Past its own limit a source drops its oldest one-shot, not someone else's voice.
    for (int i = 0; i < AudioSource::kMaxOneShots + 3; ++i) s.play_one_shot(i % 2 ? a_ : b_);
    EXPECT_EQ(s.one_shots_playing(), AudioSource::kMaxOneShots);
    EXPECT_TRUE(s.is_playing());
}

TEST_F(AudioSourceTest, SettingsReachEveryVoiceOfTheSource) {
    AudioSource& s = source("coinPlayer");
    s.play_one_shot(b_);
    s.set_pitch(1.3f);
    s.set_volume(0.4f);
    s.play_one_shot(b_);
    frames(1);
    for (int v = 0; v < kVoices; ++v) {
        if (audio_.voice_owner(v) != &s) continue;
        EXPECT_FLOAT_EQ(dev_.voice(v).params.pitch, 1.3f);
        EXPECT_FLOAT_EQ(dev_.voice(v).params.gain, 0.4f);
    }
    // Pitch 1.3 plays a 1 s clip out in about 0.77 s.
    frames(6);
    EXPECT_EQ(s.one_shots_playing(), 2);
    frames(1);
    EXPECT_EQ(s.one_shots_playing(), 0);
    // Pitch 0 is silence, as the engine sound after a crash expects.
    s.set_clip(&music_);
    s.set_loop(true);
    s.play();
    s.set_pitch(0.0f);
    frames(1);
    EXPECT_EQ(dev_.heard_gain(voice_of(s, music_)), 0.0f);
}

TEST_F(AudioSourceTest, PauseOfOneSourceLeavesTheOthers) {
    AudioSource& music = source("music");
    AudioSource& fx = source("fx");
    music.set_clip(&b_);
    music.play();
    music.play_one_shot(a_);
    fx.set_clip(&b_);
    fx.play();
    frames(2);
    music.pause();
    EXPECT_TRUE(music.is_paused());
    EXPECT_FALSE(music.is_playing());
    frames(20);  // far past both clips' ends: a paused voice does not run out
    EXPECT_TRUE(heard(music).empty());
    EXPECT_FALSE(fx.is_playing());
    EXPECT_EQ(dev_.voice(voice_of(music, b_)).cursor, 0.2f);
    music.unpause();
    EXPECT_EQ(heard(music), (std::vector<std::string>{"b", "a"}));
    frames(9);
    EXPECT_FALSE(music.is_playing());
}

TEST_F(AudioSourceTest, GlobalPauseHoldsEverythingWhateverTheTimeScale) {
    AudioSource& s = source("hud");
    s.set_clip(&b_);
    s.play();
    frames(2);
    engine_.time().time_scale = 0.0f;  // a paused game: sound still runs on real time
    frames(2);
    EXPECT_NEAR(dev_.voice(voice_of(s, b_)).cursor, 0.4f, 1e-5f);

    audio_.set_paused_all(true);
    s.play_one_shot(a_);  // started under the pause: held until it ends
    frames(30);
    EXPECT_TRUE(heard(s).empty());
    EXPECT_TRUE(s.is_playing());  // its own state is untouched
    EXPECT_EQ(s.one_shots_playing(), 1);
    audio_.set_paused_all(false);
    EXPECT_EQ(heard(s), (std::vector<std::string>{"b", "a"}));
    frames(3);
    EXPECT_TRUE(s.is_playing());
    EXPECT_EQ(s.one_shots_playing(), 1);
    frames(4);
    EXPECT_FALSE(s.is_playing());
    EXPECT_EQ(s.one_shots_playing(), 0);
}

TEST_F(AudioSourceTest, DeactivationStopsAndSurvivorsPlayThroughASceneLoad) {
    AudioSource& animal = source("animal");
    animal.set_clip(&music_);
    animal.set_loop(true);
    animal.play();
    animal.game_object().set_active(false);
    EXPECT_EQ(audio_.voices_in_use(), 0);
    animal.play();  // an inactive source ignores play
    EXPECT_FALSE(animal.is_playing());

    animal.set_play_on_awake(true);
    animal.game_object().set_active(true);  // play on awake: each activation starts it
    EXPECT_TRUE(animal.is_playing());

    AudioSource& loader = source("PlayerMaker");
    engine_.world().dont_destroy_on_load(loader.game_object());
    loader.play_one_shot(b_);
    engine_.load_scene(1);
    frames(1);
    EXPECT_EQ(engine_.world().current_scene(), 1);
    EXPECT_EQ(heard(loader), std::vector<std::string>{"b"});
    EXPECT_EQ(audio_.voices_in_use(), 1);  // the scene's own source went with its scene
}

TEST_F(AudioSourceTest, PositionFollowsTheObjectAndTheListener) {
    GameObject& cam = engine_.world().create("Main Camera");
    cam.add_component<AudioListener>();
    cam.transform().set_pose({0, 0, 0}, Quat::euler(0, 90, 0));  // facing +x

    AudioSource& s = source("cow");
    s.set_clip(&music_);
    s.set_loop(true);
    s.set_spatial_blend(1.0f);
    s.set_distances(1.0f, 10.0f);
    s.play();
    struct Case {
        Vec3 at;
        float gain;
    };
    for (Case c : {Case{{0.5f, 0, 0}, 1.0f}, Case{{4, 0, 0}, 0.25f}, Case{{0, 0, -40}, 0.1f}}) {
        s.transform().set_position(c.at);
        frames(1);
        int v = voice_of(s, music_);
        EXPECT_EQ(dev_.voice(v).params.position, c.at);
        EXPECT_NEAR(dev_.heard_gain(v), c.gain, 1e-5f);
    }
    // Straight ahead of the camera is forward in listener space.
    s.transform().set_position({3, 0, 0});
    frames(1);
    SpatialMix m = spatial_mix(dev_.listener(), dev_.voice(voice_of(s, music_)).params);
    EXPECT_NEAR(m.direction.z, 1.0f, 1e-5f);
    EXPECT_NEAR(m.direction.x, 0.0f, 1e-5f);

    // Half 2D, half positional: halfway between no attenuation and 1/3.
    s.set_spatial_blend(0.5f);
    frames(1);
    EXPECT_NEAR(dev_.heard_gain(voice_of(s, music_)), (1.0f + 1.0f / 3.0f) / 2.0f, 1e-5f);
}

TEST_F(AudioSourceTest, RunningOutOfVoicesTakesTheOldestOneShot) {
    AudioSource& music = source("music");
    music.set_clip(&music_);
    music.set_loop(true);
    music.play();
    std::vector<AudioSource*> hub;
    for (int i = 0; i < 4; ++i) hub.push_back(&source("hub"));
    for (int i = 0; i < kVoices + 5; ++i) hub[size_t(i % 4)]->play_one_shot(b_);
    EXPECT_EQ(audio_.voices_in_use(), kVoices);
    EXPECT_EQ(audio_.steals(), 6u);
    EXPECT_TRUE(music.is_playing());  // the looping clip kept its voice
}

TEST_F(AudioSourceTest, EveryStartIsTraced) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    trace().open(f);
    GameObject& root = engine_.world().create("Car");
    GameObject& body = engine_.world().create("Body", &root.transform());
    AudioSource& s = body.add_component<AudioSource>();
    s.set_pitch(1.5f);
    s.play_one_shot(a_);
    std::fflush(f);
    std::rewind(f);
    char line[512] = {};
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    trace().close();
    std::string l = line;
    EXPECT_NE(l.find("\"ev\":\"sound\""), std::string::npos) << l;
    EXPECT_NE(l.find("\"clip\":\"a\""), std::string::npos) << l;
    EXPECT_NE(l.find("\"obj\":\"Car/Body\""), std::string::npos) << l;
    EXPECT_NE(l.find("\"pitch\":1.5"), std::string::npos) << l;
}

}  // namespace
}  // namespace qv
