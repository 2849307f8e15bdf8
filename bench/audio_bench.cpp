// Sound figures: start-up synthesis of the whole set (parallel and on one thread), the
// longest recipe, and the per-frame audio update with many positional voices (and its
// allocations, which must be zero).
#include <benchmark/benchmark.h>

#include "alloc_counter.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/backend/null/null_audio_device.h"
#include "scenes/sounds.h"

namespace qv {
namespace {

void BM_SynthesizeSoundSet(benchmark::State& state) {
    for (auto _ : state) {
        SoundSet s;
        s.synthesize(int(state.range(0)));
        benchmark::DoNotOptimize(s.clips().data());
    }
}
// 0 = all cores, as at start-up; 1 = one worker.
BENCHMARK(BM_SynthesizeSoundSet)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SynthesizeClip(benchmark::State& state, const char* name) {
    for (auto _ : state) benchmark::DoNotOptimize(synthesize_sound(name));
}
BENCHMARK_CAPTURE(BM_SynthesizeClip, runMusic, "runMusic")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SynthesizeClip, coinSound, "coinSound")->Unit(benchmark::kMicrosecond);

// One frame of the audio system: `n` positional sources moving, each with a looping clip and
// a one-shot, as a busy run scene has them.
void BM_AudioUpdate(benchmark::State& state) {
    Engine engine;
    AudioSystem audio(std::make_unique<NullAudioDevice>(64));
    AudioClip loop = AudioClip::from_float("loop", 1, 1000, std::vector<float>(1000, 0.1f));
    AudioClip shot = AudioClip::from_float("shot", 1, 1000, std::vector<float>(100000, 0.1f));
    std::vector<AudioSource*> sources;
    for (int i = 0; i < int(state.range(0)); ++i) {
        AudioSource& s = engine.world().create("src").add_component<AudioSource>();
        s.set_clip(&loop);
        s.set_loop(true);
        s.set_spatial_blend(1.0f);
        s.play();
        s.play_one_shot(shot);
        sources.push_back(&s);
    }
    float t = 0;
    size_t before = bench::allocation_count();
    int64_t frames = 0;
    for (auto _ : state) {
        t += 0.016f;
        for (size_t i = 0; i < sources.size(); ++i) sources[i]->transform().set_position({float(i), 0, t});
        audio.update(0.016f);
        ++frames;
    }
    state.counters["allocs_per_frame"] = double(bench::allocation_count() - before) / double(frames);
}
BENCHMARK(BM_AudioUpdate)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv
