// The synthesized sound set: every clip the scenes ask for exists, is the same on every
// start (whatever the thread count), sits in one loudness band below full scale, starts and
// ends without a click (loops: without a seam), and the export writes them all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "platform/audio/synth.h"
#include "scenes/sounds.h"

namespace qv {
namespace {

class SoundSetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        set_ = new SoundSet();
        set_->synthesize();
    }
    static void TearDownTestSuite() {
        delete set_;
        set_ = nullptr;
    }
    static SoundSet* set_;
};
SoundSet* SoundSetTest::set_ = nullptr;

TEST_F(SoundSetTest, HasEveryClipTheGameNames) {
    const char* needed[] = {
        "coinSound", "pow", "boing", "horn", "popoUp", "whip", "click", "newbestSound", "bomb",
        "shutter", "bell", "explosion1", "explosion2", "explosion3", "ouch1", "ouch2", "ouch3",
        "peopleVoice1", "peopleVoice2", "cow", "sheep", "dog", "chicken", "duck", "pig",
        "rev1", "rev2", "rev3", "engine", "skid", "train", "rotor", "knock", "scoreIn",
        "menuClick", "jump", "floopyPipe", "floopyStart", "floopyDie", "coinRain", "buy",
        "carNav", "back", "ticketCollect", "play", "selectsound", "wobble", "menuMusic", "runMusic"};
    for (const char* n : needed) EXPECT_NE(set_->find(n), nullptr) << n;
    EXPECT_EQ(set_->find("noSuchSound"), nullptr);
    EXPECT_EQ(set_->clips().size(), sound_names().size());
    EXPECT_GE(set_->get("menuMusic").length(), 30.0f);
    EXPECT_GE(set_->get("runMusic").length(), 30.0f);
}

TEST_F(SoundSetTest, SameSamplesOnEveryStartAndThreadCount) {
    SoundSet one;
    one.synthesize(1);
    for (const auto& c : set_->clips()) {
        const AudioClip* d = one.find(c->name());
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(c->frames(), d->frames()) << c->name();
        EXPECT_TRUE(std::equal(c->float_samples().begin(), c->float_samples().end(),
                               d->float_samples().begin()))
            << c->name();
    }
}

// The browser makes the set a slice per frame; a lookup before the last slice finishes it.
TEST_F(SoundSetTest, SlicedSynthesisMakesTheSameSet) {
    SoundSet sliced;
    int calls = 0;
    while (!sliced.make_some(0.0)) {
        ++calls;
        EXPECT_FALSE(sliced.ready());
    }
    EXPECT_TRUE(sliced.ready());
    EXPECT_EQ(calls + 1, int(sound_names().size())) << "a zero budget still makes one clip a call";

    SoundSet cut;
    cut.make_some(0.0);
    ASSERT_FALSE(cut.ready());
    ASSERT_NE(cut.find("runMusic"), nullptr);
    EXPECT_TRUE(cut.ready());
    for (const SoundSet* s : {&sliced, &cut})
        for (const auto& c : set_->clips()) {
            const AudioClip* d = s->find(c->name());
            ASSERT_NE(d, nullptr) << c->name();
            EXPECT_TRUE(std::equal(c->float_samples().begin(), c->float_samples().end(),
                                   d->float_samples().begin(), d->float_samples().end()))
                << c->name();
        }
}

TEST_F(SoundSetTest, LevelsAreBoundedAndAlike) {
    for (const auto& c : set_->clips()) {
        float p = c->peak(), r = synth::active_rms(*c);
        EXPECT_LE(p, kSoundMaxPeak + 1e-4f) << c->name();
        // One band of about 6 dB around the target: nothing much louder or quieter.
        EXPECT_GE(r, kSoundTargetRms * 0.55f) << c->name();
        EXPECT_LE(r, kSoundTargetRms * 1.05f) << c->name();
    }
}

TEST_F(SoundSetTest, EndsHaveNoClickAndLoopsNoSeam) {
    for (const auto& c : set_->clips()) {
        const size_t n = c->frames();
        ASSERT_GT(n, 100u) << c->name();
        for (int ch = 0; ch < c->channels(); ++ch) {
            const float first = c->sample(0, ch), last = c->sample(n - 1, ch);
            if (!sound_is_loop(c->name())) {
                EXPECT_LT(std::fabs(first), 1e-3f) << c->name();
                EXPECT_LT(std::fabs(last), 1e-3f) << c->name();
                continue;
            }
            // The jump from the last sample back to the first is an ordinary step.
            std::vector<float> steps(n - 1);
            for (size_t i = 1; i < n; ++i) steps[i - 1] = std::fabs(c->sample(i, ch) - c->sample(i - 1, ch));
            std::nth_element(steps.begin(), steps.begin() + ptrdiff_t(steps.size() * 99 / 100), steps.end());
            const float p99 = steps[steps.size() * 99 / 100];
            EXPECT_LE(std::fabs(first - last), p99) << c->name();
        }
    }
}

TEST_F(SoundSetTest, ExportWritesEveryClipAsWav) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("qv_sounds_" + std::to_string(::getpid()));
    std::string err;
    ASSERT_EQ(set_->export_wav(dir.string(), &err), int(set_->clips().size())) << err;
    for (const auto& c : set_->clips()) {
        fs::path f = dir / (c->name() + ".wav");
        ASSERT_TRUE(fs::exists(f)) << f;
        EXPECT_EQ(fs::file_size(f), 44u + c->frames() * size_t(c->channels()) * 2u);
    }
    // A folder that cannot be made (a file stands in its way) is an error, not a crash.
    std::ofstream(dir / "file") << "x";
    EXPECT_EQ(set_->export_wav((dir / "file" / "sub").string(), &err), -1);
    EXPECT_FALSE(err.empty());
    fs::remove_all(dir);
}

}  // namespace
}  // namespace qv
