// Animator controllers: states playing clips and the transitions between them, fired by
// named triggers or by a clip having played. Layers are state machines that run side by
// side on one animator (an interface's panels, each in or out on its own); a trigger goes
// to the first layer with a transition that takes it. Scene data, shared read-only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/animation_clip.h"

namespace qv {

class AnimatorController;
using ControllerPtr = std::shared_ptr<const AnimatorController>;

struct AnimState {
    std::string name;
    ClipPtr clip;  // may be empty: the state holds whatever was last written
    float speed = 1;
    int track_base = 0;  // first of this state's track bindings in an animator
    int layer = 0;
};

struct AnimTransition {
    int from = -1;      // -1: any state
    int to = 0;
    int trigger = -1;   // -1: none
    float exit_time = -1;  // normalised clip time it waits for; < 0: none
    bool to_self = true;   // an any-state transition may restart its own target
    bool stay = false;     // takes the trigger and changes nothing (see keep())
    int layer = 0;
};

class AnimatorController {
public:
    // [SECTION] Building. States and transitions may name states declared later; build()
    // resolves them. The first state is the default unless default_state() says otherwise.
    AnimatorController& state(std::string_view name, ClipPtr clip = nullptr, float speed = 1.0f);
    AnimatorController& on(std::string_view from, std::string_view trigger, std::string_view to);
    AnimatorController& any(std::string_view trigger, std::string_view to, bool to_self = true);
    // Leaves `from` once its clip has played to `exit_time` (normalised).
    AnimatorController& after(std::string_view from, std::string_view to, float exit_time = 1.0f);
    // In `state`, `trigger` is taken and nothing happens: a panel already in is not sent
    // in again, and the trigger does not wait to fire later.
    AnimatorController& keep(std::string_view state, std::string_view trigger);
    // Starts the next layer: states and any-state transitions declared after it are its own.
    // Its first state is its default unless default_state() names another of its states.
    AnimatorController& layer(std::string_view name);
    // A trigger no transition takes (yet); setting it is then not an error.
    AnimatorController& trigger(std::string_view name);
    AnimatorController& default_state(std::string_view name);
    ControllerPtr build();

    // [SECTION] Reading.
    const std::vector<AnimState>& states() const { return states_; }
    const std::vector<AnimTransition>& transitions() const { return transitions_; }
    const std::vector<std::string>& triggers() const { return triggers_; }
    // Every handler name the clips' events call, in the order animators index them.
    const std::vector<std::string>& event_names() const { return event_names_; }
    // -1 for a layer without states.
    int default_state_index(int layer = 0) const { return layer_defaults_[size_t(layer)]; }
    int layer_count() const { return int(layer_names_.size()); }
    const std::string& layer_name(int i) const { return layer_names_[size_t(i)]; }
    int state_index(std::string_view name) const;
    int trigger_index(std::string_view name) const;
    int event_index(std::string_view name) const;
    int track_count() const { return track_count_; }

private:
    struct Pending {
        std::string from, to, trigger;
        float exit_time;
        bool any, to_self;
        bool stay = false;
        int layer = 0;
    };
    int add_trigger(std::string_view name);

    std::vector<AnimState> states_;
    std::vector<AnimTransition> transitions_;
    std::vector<std::string> triggers_;
    std::vector<std::string> event_names_;
    std::vector<Pending> pending_;
    std::vector<std::string> default_names_;  // states named by default_state()
    std::vector<std::string> layer_names_{"Base"};
    std::vector<int> layer_defaults_;
    int track_count_ = 0;
};

}  // namespace qv
