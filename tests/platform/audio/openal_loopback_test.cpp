// The OpenAL device, heard through ALC_SOFT_loopback: the mix is rendered into memory and
// measured. Pitch, volume, pause, the global pause and panning must reach the real output.
#include <gtest/gtest.h>

#ifdef QV_HAVE_OPENAL

#include <cmath>
#include <vector>

#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/backend/openal/openal_audio_device.h"

namespace qv {
namespace {

constexpr int kOut = 48000;

AudioClip sine_clip(float hz) {
    // Whole cycles in one second, so the loop has no seam.
    std::vector<float> s(44100);
    for (size_t i = 0; i < s.size(); ++i) s[i] = 0.5f * std::sin(6.2831853f * hz * float(i) / 44100.0f);
    return AudioClip::from_float("sine", 1, 44100, std::move(s));
}

struct Heard {
    float rms[2];
    float hz;  // from rising zero crossings of the left channel
};

class Loopback : public ::testing::Test {
protected:
    void SetUp() override {
        std::string err;
        auto d = OpenAlAudioDevice::open({.voices = 8, .loopback = true, .loopback_rate = kOut}, &err);
        if (!d) GTEST_SKIP() << "no OpenAL loopback device: " << err;
        dev_ = d.get();
        audio_ = std::make_unique<AudioSystem>(std::move(d));
        src_ = &engine_.world().create("radio").add_component<AudioSource>();
        src_->set_clip(&clip_);
        src_->set_loop(true);
    }

    // Commits the settings, then mixes `seconds`; the first 50 ms let gain ramps settle.
    Heard listen(float seconds = 0.5f) {
        audio_->update(0.0f);
        std::vector<float> out(size_t(seconds * kOut) * 2);
        dev_->render(out.data(), int(out.size() / 2));
        Heard h{{0, 0}, 0};
        const size_t skip = kOut / 20, n = out.size() / 2;
        double acc[2] = {0, 0};
        int rising = 0;
        for (size_t i = skip; i < n; ++i) {
            for (int c = 0; c < 2; ++c) acc[c] += double(out[i * 2 + size_t(c)]) * out[i * 2 + size_t(c)];
            rising += out[(i - 1) * 2] < 0.0f && out[i * 2] >= 0.0f;
        }
        for (int c = 0; c < 2; ++c) h.rms[c] = float(std::sqrt(acc[c] / double(n - skip)));
        h.hz = float(rising) / (float(n - skip) / kOut);
        return h;
    }

    Engine engine_;
    std::unique_ptr<AudioSystem> audio_;
    OpenAlAudioDevice* dev_ = nullptr;
    AudioClip clip_ = sine_clip(440.0f);
    AudioSource* src_ = nullptr;
};

TEST_F(Loopback, MixIsNotSilentAndFollowsPitchAndVolume) {
    EXPECT_LT(listen().rms[0], 1e-4f);  // nothing plays yet
    src_->play();
    Heard a = listen();
    EXPECT_GT(a.rms[0], 0.05f);
    EXPECT_NEAR(a.hz, 440.0f, 6.0f);
    EXPECT_NEAR(a.rms[0], a.rms[1], a.rms[0] * 0.05f);  // 2D: centred

    src_->set_pitch(2.0f);
    Heard b = listen();
    EXPECT_NEAR(b.hz, 880.0f, 10.0f);

    src_->set_pitch(1.0f);
    src_->set_volume(0.5f);
    Heard c = listen();
    EXPECT_NEAR(c.rms[0] / a.rms[0], 0.5f, 0.05f);
}

TEST_F(Loopback, PauseAndGlobalPauseSilenceTheMix) {
    src_->play();
    ASSERT_GT(listen().rms[0], 0.05f);
    src_->pause();
    EXPECT_LT(listen().rms[0], 1e-4f);
    src_->unpause();
    EXPECT_GT(listen().rms[0], 0.05f);

    audio_->set_paused_all(true);
    src_->play_one_shot(clip_);  // held too
    EXPECT_LT(listen().rms[0], 1e-4f);
    EXPECT_TRUE(src_->is_playing());
    audio_->set_paused_all(false);
    EXPECT_GT(listen().rms[0], 0.05f);
}

TEST_F(Loopback, PositionalSourceIsPannedToItsSide) {
    src_->set_spatial_blend(1.0f);
    src_->set_distances(1.0f, 50.0f);
    src_->transform().set_position({2, 0, 0});  // right of a listener at the origin facing +z
    src_->play();
    Heard h = listen();
    EXPECT_GT(h.rms[1], h.rms[0] * 1.5f);
    src_->transform().set_position({-2, 0, 0});
    h = listen();
    EXPECT_GT(h.rms[0], h.rms[1] * 1.5f);
}

}  // namespace
}  // namespace qv

#endif  // QV_HAVE_OPENAL
