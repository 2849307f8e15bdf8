// The sound set: runs the recipes (in parallel at start-up), finishes each clip the same way
// (loop fold or edge fades, then loudness) and exports them as WAV files.
#include "scenes/sounds.h"

#include <cassert>
#include <filesystem>

#include "platform/audio/wav_writer.h"
#include "scenes/sound_recipes.h"

namespace qv {

namespace {

using sound_recipes::Finish;
using sound_recipes::Recipe;

AudioClip make(const Recipe& r) {
    synth::Buffer b = r.make();
    switch (r.finish) {
        case Finish::kOneShot:
            synth::fade_edges(b, 0.002f, 0.02f);
            break;
        case Finish::kLoop:
            synth::make_loop(b, r.xfade);
            break;
        case Finish::kMusic:
            break;
    }
    // Loudness comes last because the fades or the loop fold change the samples it works on. A
    // level of 0.5 aims for 0.17 * 0.5 = 0.085.
    synth::normalize(b, kSoundTargetRms * r.level, kSoundMaxPeak);
    return synth::to_clip(r.name, std::move(b));
}

}  // namespace

void SoundSet::begin() {
    // Joins any earlier workers before the slots they write to are cleared. Clearing destroys the
    // earlier clips, so pointers to them end here.
    wait();
    size_t n = 0;
    sound_recipes::recipes(&n);
    clips_.clear();
    // Sized before any worker starts: each one fills its own slots, and the vector never
    // reallocates under them.
    clips_.resize(n);
    next_ = 0;
    done_ns_ = 0;
    started_ = true;
    t0_ = std::chrono::steady_clock::now();
}

void SoundSet::start(int threads) {
    begin();
    const size_t n = clips_.size();
    if (threads <= 0) threads = int(std::max(1u, std::thread::hardware_concurrency()));
    // No more threads than clips; an empty table gives 0 and takes the inline path below.
    threads = std::min<int>(threads, int(n));
    if (threads <= 1) {
        work();
        return;
    }
    pool_.reserve(size_t(threads));
    for (int i = 0; i < threads; ++i) pool_.emplace_back([this] { work(); });
}

// The clock is read only after a clip is finished, so a call can overrun its budget by most of a
// clip, and a budget of 0 still makes one.
bool SoundSet::make_some(double budget_ms) {
    if (!started_) begin();
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(budget_ms);
    const size_t n = clips_.size();
    for (size_t k; next_.load() < n;) {
        k = next_.fetch_add(1);
        make_one(k);
        if (k + 1 == n) note_done();
        if (std::chrono::steady_clock::now() >= until) break;
    }
    return next_.load() >= n;
}

// The songs are the longest recipes and come last in the table; hand them out first.
void SoundSet::make_one(size_t k) const {
    size_t n = 0;
    const Recipe* rs = sound_recipes::recipes(&n);
    // With 10 clips, k = 0 makes slot 9 and k = 9 makes slot 0. k must be below n, or the unsigned
    // subtraction wraps.
    size_t i = n - 1 - k;
    clips_[i] = std::make_unique<AudioClip>(make(rs[i]));
}

void SoundSet::work() const {
    // fetch_add gives each index to one thread only. Every worker also takes one index past the
    // end before it stops, so 10 clips on 4 threads leave next_ at 14; that is why other checks
    // compare with >= or <, not ==.
    for (size_t k; (k = next_.fetch_add(1)) < clips_.size();) make_one(k);
    note_done();
}

void SoundSet::note_done() const {
    int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                     std::chrono::steady_clock::now() - t0_).count();
    int64_t seen = done_ns_.load();
    // Keeps the latest finish time of all workers. A failed exchange reloads `seen`, and the loop
    // ends once a later time is already stored.
    while (ns > seen && !done_ns_.compare_exchange_weak(seen, ns)) {
    }
}

void SoundSet::wait() const {
    // The joins also make the workers' clip writes visible to the caller. Emptying the pool lets a
    // second call pass straight through.
    for (std::thread& t : pool_) t.join();
    pool_.clear();
    // Whatever make_some left is made here.
    if (started_ && next_.load() < clips_.size()) work();
}

double SoundSet::synthesis_ms() const {
    wait();
    return double(done_ns_.load()) / 1e6;
}

const std::vector<std::unique_ptr<AudioClip>>& SoundSet::clips() const {
    wait();
    return clips_;
}

const AudioClip* SoundSet::find(std::string_view name) const {
    wait();
    for (const auto& c : clips_)
        if (c->name() == name) return c.get();
    return nullptr;
}

const AudioClip& SoundSet::get(std::string_view name) const {
    const AudioClip* c = find(name);
    assert(c && "the sound set has no clip of that name");
    return *c;
}

int SoundSet::export_wav(const std::string& dir, std::string* error) const {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        if (error) *error = dir + ": " + ec.message();
        return -1;
    }
    int written = 0;
    for (const auto& c : clips()) {
        std::string path = (std::filesystem::path(dir) / (c->name() + ".wav")).string();
        // Stops at the first failure; files already written stay in `dir`.
        if (!write_wav(path, *c, error)) return -1;
        ++written;
    }
    return written;
}

std::vector<std::string_view> sound_names() {
    size_t n = 0;
    const Recipe* rs = sound_recipes::recipes(&n);
    std::vector<std::string_view> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) out.push_back(rs[i].name);
    return out;
}

// Music counts as a loop too, since its buffer already wraps; an unknown name gives false.
bool sound_is_loop(std::string_view name) {
    size_t n = 0;
    const Recipe* rs = sound_recipes::recipes(&n);
    for (size_t i = 0; i < n; ++i)
        if (name == rs[i].name) return rs[i].finish != Finish::kOneShot;
    return false;
}

AudioClip synthesize_sound(std::string_view name) {
    size_t n = 0;
    const Recipe* rs = sound_recipes::recipes(&n);
    for (size_t i = 0; i < n; ++i)
        if (name == rs[i].name) return make(rs[i]);
    return {};
}

}  // namespace qv
