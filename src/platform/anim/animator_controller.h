// Animator controllers: states playing clips and the transitions between them, fired by
// named triggers or by a clip having played. Scene data, shared read-only by animators.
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
};

struct AnimTransition {
    int from = -1;      // -1: any state
    int to = 0;
    int trigger = -1;   // -1: none
    float exit_time = -1;  // normalised clip time it waits for; < 0: none
    bool to_self = true;   // an any-state transition may restart its own target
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
    int default_state_index() const { return default_; }
    int state_index(std::string_view name) const;
    int trigger_index(std::string_view name) const;
    int event_index(std::string_view name) const;
    int track_count() const { return track_count_; }

private:
    struct Pending {
        std::string from, to, trigger;
        float exit_time;
        bool any, to_self;
    };
    int add_trigger(std::string_view name);

    std::vector<AnimState> states_;
    std::vector<AnimTransition> transitions_;
    std::vector<std::string> triggers_;
    std::vector<std::string> event_names_;
    std::vector<Pending> pending_;
    std::string default_name_;
    int default_ = 0;
    int track_count_ = 0;
};

}  // namespace qv
