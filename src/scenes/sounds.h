// The game's sound set: every clip the scenes hand to their sources, synthesized from
// recipes at start-up. Look clips up by name while building scenes, never per frame.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <string_view>
#include <vector>

#include "platform/audio/audio_clip.h"

namespace qv {

// Loudness every clip is brought to (RMS of its louder parts), and the peak it never passes.
inline constexpr float kSoundTargetRms = 0.17f;
inline constexpr float kSoundMaxPeak = 0.89f;  // -1 dBFS

class SoundSet {
public:
    SoundSet() = default;
    ~SoundSet() { wait(); }
    SoundSet(const SoundSet&) = delete;
    SoundSet& operator=(const SoundSet&) = delete;

    // Makes every clip on worker threads and returns at once; threads = 0 uses the
    // machine's cores. threads = 1 makes them on this thread before returning (no threads
    // at all, for builds without them).
    void start(int threads = 0);
    // Makes clips on this thread for about `budget_ms` (at least one clip), starting the
    // set on the first call; true once every clip is made. For hosts that must hand
    // control back every frame and have no threads (the browser).
    bool make_some(double budget_ms);
    // Blocks until every clip is made (making what make_some left). Every lookup below
    // waits first.
    void wait() const;
    // start() then wait().
    void synthesize(int threads = 0) {
        start(threads);
        wait();
    }
    bool ready() const { return started_ && pool_.empty() && next_.load() >= clips_.size(); }
    // Wall time from start() to the last clip made.
    double synthesis_ms() const;

    // Load time only. find() is null for an unknown name; get() expects it to exist.
    const AudioClip* find(std::string_view name) const;
    const AudioClip& get(std::string_view name) const;
    const std::vector<std::unique_ptr<AudioClip>>& clips() const;

    // Writes NAME.wav for every clip into `dir` (made if missing). The number written,
    // or -1 with the reason in *error.
    int export_wav(const std::string& dir, std::string* error = nullptr) const;

private:
    void begin();
    void work() const;
    void make_one(size_t k) const;
    void note_done() const;

    // Pointers stay put: sources keep them for the app's life.
    // Mutable: a lookup may have to finish the set first.
    mutable std::vector<std::unique_ptr<AudioClip>> clips_;
    mutable std::vector<std::thread> pool_;
    mutable std::atomic<size_t> next_{0};
    mutable std::atomic<int64_t> done_ns_{0};
    std::chrono::steady_clock::time_point t0_;
    bool started_ = false;
};

// The names of every clip in the set, in the set's order.
std::vector<std::string_view> sound_names();
// Clips made to be played looping (their ends join without a seam).
bool sound_is_loop(std::string_view name);
// One clip made on its own (tests, tools); empty for an unknown name.
AudioClip synthesize_sound(std::string_view name);

}  // namespace qv
