// Controller building: names resolve to indices once, so animators never compare names
// per frame. Mistakes in scene data are logged and the offending transition dropped.
#include "platform/anim/animator_controller.h"

#include <algorithm>

#include "platform/core/log.h"

namespace qv {

// Collects states and named transitions, then turns them into an indexed, read-only controller.
// The chained calls only record what they are given, with transitions kept as pending names, so
// declaration order is free except for layers: a state joins the layer most recently started.
// build() resolves the names, sets the defaults and lays out the track and event tables that
// animators size their own arrays by.
AnimatorController& AnimatorController::state(std::string_view name, ClipPtr clip, float speed) {
    states_.push_back({std::string(name), std::move(clip), speed, 0, int(layer_names_.size()) - 1});
    return *this;
}

AnimatorController& AnimatorController::layer(std::string_view name) {
    layer_names_.emplace_back(name);
    return *this;
}

// The transition leads from the state to itself with stay set, so take_transition() clears the
// trigger and returns before enter() could restart the clip.
AnimatorController& AnimatorController::keep(std::string_view state, std::string_view trig) {
    Pending p{std::string(state), std::string(state), std::string(trig), -1.0f, false, false};
    p.stay = true;
    pending_.push_back(std::move(p));
    return *this;
}

AnimatorController& AnimatorController::on(std::string_view from, std::string_view trig, std::string_view to) {
    pending_.push_back({std::string(from), std::string(to), std::string(trig), -1.0f, false, true});
    return *this;
}

// There is no source state to take a layer from at build time, so the current layer is recorded
// now.
AnimatorController& AnimatorController::any(std::string_view trig, std::string_view to, bool to_self) {
    Pending p{{}, std::string(to), std::string(trig), -1.0f, true, to_self};
    p.layer = int(layer_names_.size()) - 1;
    pending_.push_back(std::move(p));
    return *this;
}

// The empty trigger name becomes -1 in build(), so played time alone decides.
AnimatorController& AnimatorController::after(std::string_view from, std::string_view to, float exit_time) {
    pending_.push_back({std::string(from), std::string(to), {}, exit_time, false, true});
    return *this;
}

AnimatorController& AnimatorController::trigger(std::string_view name) {
    add_trigger(name);
    return *this;
}

AnimatorController& AnimatorController::default_state(std::string_view name) {
    default_names_.emplace_back(name);
    return *this;
}

// Returns the existing index for a known name, so transitions sharing a trigger share one flag in
// the animator.
int AnimatorController::add_trigger(std::string_view name) {
    int i = trigger_index(name);
    if (i >= 0) return i;
    triggers_.emplace_back(name);
    return int(triggers_.size()) - 1;
}

int AnimatorController::state_index(std::string_view name) const {
    for (size_t i = 0; i < states_.size(); ++i)
        if (states_[i].name == name) return int(i);
    return -1;
}
int AnimatorController::trigger_index(std::string_view name) const {
    for (size_t i = 0; i < triggers_.size(); ++i)
        if (triggers_[i] == name) return int(i);
    return -1;
}
int AnimatorController::event_index(std::string_view name) const {
    for (size_t i = 0; i < event_names_.size(); ++i)
        if (event_names_[i] == name) return int(i);
    return -1;
}

// Call once, last: the builder's contents are moved into the result.
ControllerPtr AnimatorController::build() {
    for (const Pending& p : pending_) {
        int from = p.any ? -1 : state_index(p.from);
        int to = state_index(p.to);
        if ((!p.any && from < 0) || to < 0) {
            debug_log("Animator controller: transition %s -> %s names an unknown state",
                      p.any ? "any" : p.from.c_str(), p.to.c_str());
            continue;
        }
        int layer = p.any ? p.layer : states_[size_t(from)].layer;
        // An animator looks for transitions by layer, but enter() writes to the target state's
        // layer, so a crossing transition would restart another layer and leave its own in place.
        if (states_[size_t(to)].layer != layer) {
            debug_log("Animator controller: transition to %s leaves its layer", p.to.c_str());
            continue;
        }
        AnimTransition t;
        t.from = from;
        t.to = to;
        t.trigger = p.trigger.empty() ? -1 : add_trigger(p.trigger);
        t.exit_time = p.exit_time;
        t.to_self = p.to_self;
        t.stay = p.stay;
        t.layer = layer;
        transitions_.push_back(t);
    }
    pending_.clear();
    // Any-state transitions are checked first, as they interrupt whatever plays.
    std::stable_partition(transitions_.begin(), transitions_.end(),
                          [](const AnimTransition& t) { return t.from < 0; });
    layer_defaults_.assign(layer_names_.size(), -1);
    // Runs backwards so the lowest index is written last and wins: with states 0 and 1 in layer 0
    // and state 2 in layer 1, the defaults are 0 and 2.
    for (size_t i = states_.size(); i-- > 0;) layer_defaults_[size_t(states_[i].layer)] = int(i);
    for (const std::string& n : default_names_) {
        int d = state_index(n);
        if (d < 0)
            debug_log("Animator controller: unknown default state %s", n.c_str());
        else
            layer_defaults_[size_t(states_[size_t(d)].layer)] = d;
    }
    for (size_t l = 0; l < layer_defaults_.size(); ++l)
        if (layer_defaults_[l] < 0) debug_log("Animator controller: layer %s has no states", layer_names_[l].c_str());
    // Bases are running totals: clips of 3 and 2 tracks get bases 0 and 3, and track_count_ ends
    // at 5. A state without a clip takes no slots.
    track_count_ = 0;
    for (AnimState& s : states_) {
        s.track_base = track_count_;
        if (!s.clip) continue;
        track_count_ += int(s.clip->tracks().size());
        for (const ClipEvent& e : s.clip->events())
            if (event_index(e.handler) < 0) event_names_.push_back(e.handler);
    }
    return std::make_shared<const AnimatorController>(std::move(*this));
}

}  // namespace qv
