// Animation clips: keyframed tracks on objects below an animator, and events at clip
// times. Scene data, written once with the builder and shared read-only by animators.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/game_object.h"

namespace qv {

// How a segment arrives at its key; the key it ends on chooses.
enum class Ease : uint8_t { kLinear, kStep, kIn, kOut, kInOut, kOutBack, kInBack };
float ease(Ease e, float t);

struct Key3 {
    float t;
    Vec3 v;
    Ease ease = Ease::kLinear;
};
struct KeyF {
    float t;
    float v;
    Ease ease = Ease::kLinear;
};
struct KeyC {
    float t;
    Color c;
    Ease ease = Ease::kLinear;
};
struct KeyB {
    float t;
    bool on;
};

// How a colour or float track reaches its component; found once when an animator binds.
struct ColorBinding {
    Component* (*find)(GameObject&) = nullptr;
    Color (*get)(const Component&) = nullptr;
    void (*set)(Component&, Color) = nullptr;
};
struct FloatBinding {
    Component* (*find)(GameObject&) = nullptr;
    std::function<void(Component&, float)> set;
};

// The colour of any component with color() and set_color(Color): widgets, renderers.
template <class T>
ColorBinding color_of() {
    return {[](GameObject& o) -> Component* { return o.get_component<T>(); },
            [](const Component& c) { return static_cast<const T&>(c).color(); },
            [](Component& c, Color v) { static_cast<T&>(c).set_color(v); }};
}
template <class T>
FloatBinding float_field(float T::*field) {
    return {[](GameObject& o) -> Component* { return o.get_component<T>(); },
            [field](Component& c, float v) { static_cast<T&>(c).*field = v; }};
}
template <class T>
FloatBinding float_setter(void (T::*fn)(float)) {
    return {[](GameObject& o) -> Component* { return o.get_component<T>(); },
            [fn](Component& c, float v) { (static_cast<T&>(c).*fn)(v); }};
}

enum class TrackKind : uint8_t { kPosition, kRotation, kScale, kActive, kColor, kAlpha, kFloat };

struct AnimKey {
    float t = 0;
    float v[4] = {};
    Ease ease = Ease::kLinear;
};

struct AnimTrack {
    std::string path;  // below the animator's object; "" is the object itself
    TrackKind kind = TrackKind::kPosition;
    std::vector<AnimKey> keys;  // sorted by time
    ColorBinding color;
    FloatBinding value;
    // The first key's value is the one the target has when the state is entered, so the
    // clip moves on from wherever the last one left it (float tracks have no getter).
    bool from_current = false;
    // Values at clip time t (held before the first key and after the last); `first`
    // replaces the first key's value when given.
    void sample(float t, float out[4], const float* first = nullptr) const;
};

struct ClipEvent {
    float t = 0;
    std::string handler;
};

class AnimationClip;
using ClipPtr = std::shared_ptr<const AnimationClip>;

class AnimationClip {
public:
    explicit AnimationClip(std::string_view name) : name_(name) {}

    // [SECTION] Building.
    AnimationClip& loop(bool on = true);
    // Defaults to the last key or event.
    AnimationClip& length(float seconds);
    AnimationClip& position(std::string_view path, std::initializer_list<Key3> keys);
    AnimationClip& rotation(std::string_view path, std::initializer_list<Key3> keys);  // Euler degrees
    AnimationClip& scale(std::string_view path, std::initializer_list<Key3> keys);
    AnimationClip& active(std::string_view path, std::initializer_list<KeyB> keys);
    AnimationClip& color(std::string_view path, ColorBinding b, std::initializer_list<KeyC> keys);
    AnimationClip& alpha(std::string_view path, ColorBinding b, std::initializer_list<KeyF> keys);
    AnimationClip& value(std::string_view path, FloatBinding b, std::initializer_list<KeyF> keys);
    // Calls the animator's handler of that name when clip time passes t.
    AnimationClip& event(float t, std::string_view handler);
    // The track added last starts from its target's value at the state's entry.
    AnimationClip& from_current();
    ClipPtr build();

    // [SECTION] Reading.
    const std::string& name() const { return name_; }
    float length() const { return length_ >= 0 ? length_ : auto_length_; }
    bool looping() const { return loop_; }
    const std::vector<AnimTrack>& tracks() const { return tracks_; }
    const std::vector<ClipEvent>& events() const { return events_; }

private:
    AnimTrack& add(std::string_view path, TrackKind kind);
    void finish(AnimTrack& t);

    std::string name_;
    std::vector<AnimTrack> tracks_;
    std::vector<ClipEvent> events_;
    float length_ = -1;
    float auto_length_ = 0;
    bool loop_ = false;
};

}  // namespace qv
