// The rewarded video's panel on a desktop: a five-second clip of our own (toy cars racing
// over a road, coins spinning, a jingle), a countdown and a close button. Runs on unscaled
// time, so a paused or slowed game plays it at its length. Survives scene loads.
#pragma once

#include <array>

#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "platform/services/clip_video.h"

namespace qv {

class AudioClip;
class AudioSource;
class RectTransform;
class Text;

class VideoPanel : public Behaviour, public VideoClipView, public KeyOwner {
public:
    static constexpr int kCars = 3;
    static constexpr int kCoins = 6;

    float clipSeconds = 5;
    Ref<GameObject> panel;       // the full-screen cover; shown only while a clip plays
    Ref<Text> countdown;         // whole seconds left
    std::array<Ref<RectTransform>, kCars> cars;
    std::array<Ref<RectTransform>, kCoins> coins;
    Ref<RectTransform> title;
    Ref<AudioSource> source;
    const AudioClip* jingle = nullptr;

    void awake() override;
    void update() override;
    void on_destroy() override;
    void visit_refs(RefVisitor& v) override;

    // The close button (and the back key): before the end this gives up the reward.
    void Close();

    void play_clip() override;
    bool clip_playing() const override { return playing_; }
    float elapsed() const { return t_; }
    bool owns_keys() const override { return playing_; }

private:
    void pose(float t);
    void end(bool watched);

    ClipVideoService* service_ = nullptr;
    Input* input_ = nullptr;
    float t_ = 0;
    int shown_left_ = -1;
    bool playing_ = false;
};

}  // namespace qv
