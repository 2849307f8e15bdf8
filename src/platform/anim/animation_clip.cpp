// Clip building and sampling: keys sorted once, sampled by a short scan.
#include "platform/anim/animation_clip.h"

#include <algorithm>
#include <cmath>

namespace qv {

// Builds clips from chained calls and samples their tracks with eased segments. Each track method
// packs its keys into four floats, then finish() sorts them and raises the automatic length;
// sample() relies on that order. from_current() marks the newest track, so it must directly follow
// the call that added it. build() moves the contents into a shared read-only clip and therefore
// comes last. ease() clamps its time to 0..1, but the two back curves leave that range on the way.
float ease(Ease e, float t) {
    t = clamp01(t);
    switch (e) {
        case Ease::kLinear: return t;
        case Ease::kStep: return t >= 1.0f ? 1.0f : 0.0f;
        case Ease::kIn: return t * t * t;
        case Ease::kOut: {
            float u = 1.0f - t;
            return 1.0f - u * u * u;
        }
        case Ease::kInOut: return t < 0.5f ? 4.0f * t * t * t : 1.0f - std::pow(-2.0f * t + 2.0f, 3.0f) * 0.5f;
        case Ease::kOutBack: {
            // c3 is c1 + 1 so that the curve starts at 0: at t = 0, u is -1 and the sum is 1 - c3
            // + c1. It overshoots 1 by about a tenth before settling.
            constexpr float c1 = 1.70158f, c3 = c1 + 1.0f;
            float u = t - 1.0f;
            return 1.0f + c3 * u * u * u + c1 * u * u;
        }
        case Ease::kInBack: {
            constexpr float c1 = 1.70158f, c3 = c1 + 1.0f;
            return c3 * t * t * t - c1 * t * t;
        }
    }
    return t;
}

void AnimTrack::sample(float t, float out[4], const float* first) const {
    // Leaves out untouched, so the caller's own values stand.
    if (keys.empty()) return;
    const AnimKey* a = &keys.front();
    // The replacement serves both as the value held before the first key and as the start of the
    // first segment.
    const float* av = first ? first : a->v;
    if (t <= a->t || keys.size() == 1) {
        std::copy(av, av + 4, out);
        return;
    }
    for (size_t i = 1; i < keys.size(); ++i) {
        const AnimKey& b = keys[i];
        // At exactly a later key's time the scan moves past it, so of two later keys at one time
        // the last wins, which allows a sudden jump.
        if (t < b.t) {
            float span = b.t - a->t;
            // With linear keys of 0 at 1 s and 10 at 3 s, t = 1.5 gives u = 0.25 and a value of
            // 2.5. Active tracks step whatever the key's ease, so no half-on value arises.
            float u = span > 0 ? ease(kind == TrackKind::kActive ? Ease::kStep : b.ease, (t - a->t) / span) : 1.0f;
            for (int k = 0; k < 4; ++k) out[k] = av[k] + (b.v[k] - av[k]) * u;
            return;
        }
        a = &b;
        av = b.v;
    }
    std::copy(keys.back().v, keys.back().v + 4, out);
}

AnimTrack& AnimationClip::add(std::string_view path, TrackKind kind) {
    AnimTrack& t = tracks_.emplace_back();
    t.path = path;
    t.kind = kind;
    return t;
}

void AnimationClip::finish(AnimTrack& t) {
    // Stable, so keys at the same time keep the order they were given in.
    std::stable_sort(t.keys.begin(), t.keys.end(), [](const AnimKey& a, const AnimKey& b) { return a.t < b.t; });
    if (!t.keys.empty()) auto_length_ = std::max(auto_length_, t.keys.back().t);
}

AnimationClip& AnimationClip::loop(bool on) {
    loop_ = on;
    return *this;
}
AnimationClip& AnimationClip::length(float seconds) {
    length_ = seconds;
    return *this;
}

namespace {
void add_vec3(AnimTrack& t, std::initializer_list<Key3> keys) {
    for (const Key3& k : keys) t.keys.push_back({k.t, {k.v.x, k.v.y, k.v.z, 0}, k.ease});
}
void add_float(AnimTrack& t, std::initializer_list<KeyF> keys) {
    for (const KeyF& k : keys) t.keys.push_back({k.t, {k.v, 0, 0, 0}, k.ease});
}
}  // namespace

AnimationClip& AnimationClip::position(std::string_view path, std::initializer_list<Key3> keys) {
    AnimTrack& t = add(path, TrackKind::kPosition);
    add_vec3(t, keys);
    finish(t);
    return *this;
}
AnimationClip& AnimationClip::rotation(std::string_view path, std::initializer_list<Key3> keys) {
    AnimTrack& t = add(path, TrackKind::kRotation);
    add_vec3(t, keys);
    finish(t);
    return *this;
}
AnimationClip& AnimationClip::scale(std::string_view path, std::initializer_list<Key3> keys) {
    AnimTrack& t = add(path, TrackKind::kScale);
    add_vec3(t, keys);
    finish(t);
    return *this;
}
AnimationClip& AnimationClip::active(std::string_view path, std::initializer_list<KeyB> keys) {
    AnimTrack& t = add(path, TrackKind::kActive);
    for (const KeyB& k : keys) t.keys.push_back({k.t, {k.on ? 1.0f : 0.0f, 0, 0, 0}, Ease::kStep});
    finish(t);
    return *this;
}
AnimationClip& AnimationClip::color(std::string_view path, ColorBinding b, std::initializer_list<KeyC> keys) {
    AnimTrack& t = add(path, TrackKind::kColor);
    t.color = b;
    for (const KeyC& k : keys) t.keys.push_back({k.t, {k.c.r, k.c.g, k.c.b, k.c.a}, k.ease});
    finish(t);
    return *this;
}
AnimationClip& AnimationClip::alpha(std::string_view path, ColorBinding b, std::initializer_list<KeyF> keys) {
    AnimTrack& t = add(path, TrackKind::kAlpha);
    t.color = b;
    add_float(t, keys);
    finish(t);
    return *this;
}
AnimationClip& AnimationClip::value(std::string_view path, FloatBinding b, std::initializer_list<KeyF> keys) {
    AnimTrack& t = add(path, TrackKind::kFloat);
    t.value = std::move(b);
    add_float(t, keys);
    finish(t);
    return *this;
}
AnimationClip& AnimationClip::event(float t, std::string_view handler) {
    ClipEvent e{t, std::string(handler)};
    // Inserts after events of the same time, so these stay in the order they were added.
    auto at = std::upper_bound(events_.begin(), events_.end(), t,
                               [](float x, const ClipEvent& ev) { return x < ev.t; });
    events_.insert(at, std::move(e));
    auto_length_ = std::max(auto_length_, t);
    return *this;
}

AnimationClip& AnimationClip::from_current() {
    if (!tracks_.empty()) tracks_.back().from_current = true;
    return *this;
}

ClipPtr AnimationClip::build() { return std::make_shared<const AnimationClip>(std::move(*this)); }

}  // namespace qv
