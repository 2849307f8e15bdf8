// Animator stepping: one transition per step, then time, events, pose. Names were turned
// into indices by the controller; targets into pointers when the animator bound.
#include "platform/anim/animator.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/core/log.h"
#include "platform/core/trace.h"

namespace qv {

namespace {
// Steps controller state machines and writes sampled clip values onto scene objects. The system
// ticks joined animators from two lists, one for frames and one for physics steps. In a tick each
// layer in turn takes a transition, advances its time, fires the events it passed and writes its
// pose. Layers share the trigger flags, so a trigger taken by one layer is gone for those after
// it. rebind() must run before any pose is written, as it fills the table that capture_start() and
// apply_pose() index by track. Handlers run mid-step and may disable the animator or change its
// state, so the stepping code checks again after them.
AnimationSystem* g_system = nullptr;
constexpr int kFrameList = 0, kPhysicsList = 1;
}  // namespace

// [SECTION] Animator

Animator::Animator(const Animator& o)
    : Behaviour(o),
      speed(o.speed),
      apply_root_motion(o.apply_root_motion),
      controller_(o.controller_),
      named_(o.named_),
      mode_(o.mode_) {}

// Layer states index into the old controller, so they are dropped before the new one is used. The
// defaults are entered after rebind(), since capture_start() does nothing while unbound.
void Animator::set_controller(ControllerPtr c) {
    controller_ = std::move(c);
    bound_ = false;
    layers_.clear();
    if (internal().awoken) rebind();
    if (controller_ && is_active_and_enabled()) enter_defaults();
}

void Animator::set_update_mode(AnimatorUpdateMode m) {
    if (m == mode_) return;
    AnimationSystem* s = slot_ >= 0 ? AnimationSystem::current() : nullptr;
    if (s) s->remove(*this);
    mode_ = m;
    if (s) s->add(*this);
}

void Animator::on_event(std::string_view name, Handler h) {
    // Replacing in place keeps the handler's index, so handler_of_ stays right; a new name needs a
    // rebind to be matched to the event names.
    for (auto& [n, fn] : named_)
        if (n == name) {
            fn = std::move(h);
            return;
        }
    named_.emplace_back(std::string(name), std::move(h));
    if (bound_) rebind();
}

void Animator::rebind() {
    bindings_.clear();
    handler_of_.clear();
    bound_ = true;
    if (!controller_) return;
    const AnimatorController& c = *controller_;
    bindings_.resize(size_t(c.track_count()));
    triggers_.assign(c.triggers().size(), 0);
    warned_.assign(c.event_names().size(), 0);
    for (const AnimState& s : c.states()) {
        if (!s.clip) continue;
        const auto& tracks = s.clip->tracks();
        for (size_t i = 0; i < tracks.size(); ++i) {
            const AnimTrack& t = tracks[i];
            // Each state owns a run of bindings: with a track_base of 3, its track 1 uses slot 4.
            // States sharing a clip thus keep separate start values.
            Binding& b = bindings_[size_t(s.track_base) + i];
            Transform* tr = t.path.empty() ? &transform() : transform().find(t.path);
            if (!tr) {
                debug_log("Animator on %s: clip %s animates missing object '%s'",
                          game_object().name().c_str(), s.clip->name().c_str(), t.path.c_str());
                continue;
            }
            b.obj.reset(&tr->game_object());
            auto find = t.kind == TrackKind::kFloat ? t.value.find : t.color.find;
            if (t.kind == TrackKind::kColor || t.kind == TrackKind::kAlpha || t.kind == TrackKind::kFloat) {
                b.comp = find ? find(tr->game_object()) : nullptr;
                if (!b.comp) {
                    debug_log("Animator on %s: clip %s finds no component to animate on '%s'",
                              game_object().name().c_str(), s.clip->name().c_str(), t.path.c_str());
                    // Clearing obj makes apply_pose() skip the track, which is what lets it
                    // dereference comp without a test.
                    b.obj.reset();
                }
            }
        }
    }
    handler_of_.assign(c.event_names().size(), -1);
    for (size_t e = 0; e < c.event_names().size(); ++e)
        for (size_t h = 0; h < named_.size(); ++h)
            if (named_[h].first == c.event_names()[e]) handler_of_[e] = int(h);
}

void Animator::awake() { rebind(); }

// Each enable starts over, with triggers cleared and layers back in their default states. Binding
// comes first so that from_current tracks can read their targets on entry. If no system exists
// yet, the AnimationSystem constructor picks up live animators later.
void Animator::on_enable() {
    if (!bound_) rebind();
    if (controller_) {
        std::fill(triggers_.begin(), triggers_.end(), uint8_t(0));
        enter_defaults();
    }
    if (AnimationSystem* s = AnimationSystem::current()) s->add(*this);
}

void Animator::on_disable() {
    if (slot_ >= 0)
        if (AnimationSystem* s = AnimationSystem::current()) s->remove(*this);
}

void Animator::visit_refs(RefVisitor& v) {
    for (auto& n : named_) n.second.visit_refs(v);
}

int Animator::trigger_id(std::string_view name) const {
    return controller_ ? controller_->trigger_index(name) : -1;
}

void Animator::trace_trigger(std::string_view name) const {
    Trace& t = trace();
    if (!t.enabled()) return;
    char path[256];
    JsonLine l = t.begin("trigger");
    l.str("obj", object_path(game_object(), path, sizeof path)).str("name", name);
    t.emit(l);
}

void Animator::set_trigger(std::string_view name) {
    trace_trigger(name);
    int id = trigger_id(name);
    if (id < 0) {
        // One flag serves the whole animator: after the first unknown name, others are not logged
        // either.
        if (!unknown_warned_)
            debug_log("Animator on %s has no trigger %.*s", game_object().name().c_str(), int(name.size()),
                      name.data());
        unknown_warned_ = true;
        return;
    }
    if (size_t(id) < triggers_.size()) triggers_[size_t(id)] = 1;
}

void Animator::set_trigger(int id) {
    if (!controller_ || id < 0 || size_t(id) >= controller_->triggers().size()) return;
    trace_trigger(controller_->triggers()[size_t(id)]);
    if (size_t(id) < triggers_.size()) triggers_[size_t(id)] = 1;
}

void Animator::reset_trigger(std::string_view name) {
    int id = trigger_id(name);
    if (id >= 0 && size_t(id) < triggers_.size()) triggers_[size_t(id)] = 0;
}

bool Animator::is_trigger_set(std::string_view name) const {
    int id = trigger_id(name);
    return id >= 0 && size_t(id) < triggers_.size() && triggers_[size_t(id)];
}

// Goes straight to enter(), past the transitions, so pending triggers stay set and may move the
// layer on in the next step.
void Animator::play(std::string_view state) {
    int s = controller_ ? controller_->state_index(state) : -1;
    if (s < 0) {
        debug_log("Animator on %s has no state %.*s", game_object().name().c_str(), int(state.size()), state.data());
        return;
    }
    enter(s);
}

std::string_view Animator::current_state(int layer) const {
    if (!controller_ || layer < 0 || layer >= int(layers_.size()) || layers_[size_t(layer)].state < 0) return {};
    return controller_->states()[size_t(layers_[size_t(layer)].state)].name;
}

bool Animator::is_in(std::string_view state) const {
    for (int l = 0; l < int(layers_.size()); ++l)
        if (current_state(l) == state) return true;
    return false;
}

float Animator::normalized_time(int layer) const {
    if (!controller_ || layer < 0 || layer >= int(layers_.size()) || layers_[size_t(layer)].state < 0) return 0;
    const Layer& L = layers_[size_t(layer)];
    const ClipPtr& clip = controller_->states()[size_t(L.state)].clip;
    float len = clip ? clip->length() : 0;
    // Whole loops plus the fraction of the current one: 2 loops and 0.25 s into a 0.5 s clip give
    // 2.5. A state with no clip counts as fully played, so an exit_time of 1 passes at once.
    return len > 0 ? float(L.cycles) + L.time / len : 1.0f;
}

void Animator::enter_defaults() {
    layers_.assign(size_t(controller_->layer_count()), Layer{});
    for (int l = 0; l < controller_->layer_count(); ++l) {
        int d = controller_->default_state_index(l);
        if (d >= 0 && d < int(controller_->states().size())) enter(d);
    }
}

// Needs a valid state index; the layer comes from the state itself. Entering the current state
// again replays it from 0, events included. Start values are captured here, before the new state
// writes anything.
void Animator::enter(int state) {
    if (layers_.size() != size_t(controller_->layer_count())) layers_.resize(size_t(controller_->layer_count()));
    Layer& L = layers_[size_t(controller_->states()[size_t(state)].layer)];
    L.state = state;
    L.time = 0;
    L.cycles = 0;
    L.fresh = true;
    L.settled = false;
    capture_start(state);
    L.root_cycles = 0;
    L.root_last = {};
    if (!apply_root_motion) return;
    // The root track's start is where a state's motion is counted from.
    if (const ClipPtr& clip = controller_->states()[size_t(state)].clip)
        for (const AnimTrack& t : clip->tracks())
            if (t.kind == TrackKind::kPosition && t.path.empty()) {
                float v[4] = {};
                t.sample(0, v);
                L.root_last = {v[0], v[1], v[2]};
            }
}

void Animator::move_root(Layer& L, const AnimTrack& t, Transform& tr) {
    float v[4] = {};
    Vec3 delta{};
    // Each loop completed since the last step adds the clip's whole travel once.
    if (L.cycles > L.root_cycles) {
        float a[4] = {}, b[4] = {};
        t.sample(0, a);
        t.sample(controller_->states()[size_t(L.state)].clip->length(), b);
        Vec3 start{a[0], a[1], a[2]}, end{b[0], b[1], b[2]};
        delta = end - L.root_last + (end - start) * float(L.cycles - L.root_cycles - 1);
        L.root_last = start;
        L.root_cycles = L.cycles;
    }
    t.sample(L.time, v);
    Vec3 now{v[0], v[1], v[2]};
    delta += now - L.root_last;
    L.root_last = now;
    if (delta == Vec3{}) return;
    tr.set_local_position(tr.local_position() + tr.local_rotation() * delta);
}

// Fills Binding::start for the entered state's from_current tracks; apply_pose() later passes it
// to sample(). The first key's value stands in where no live value is read, as for a missing
// object or a float track.
void Animator::capture_start(int state) {
    const AnimState& st = controller_->states()[size_t(state)];
    if (!st.clip || !bound_) return;
    const auto& tracks = st.clip->tracks();
    for (size_t i = 0; i < tracks.size(); ++i) {
        const AnimTrack& t = tracks[i];
        if (!t.from_current || t.keys.empty()) continue;
        Binding& b = bindings_[size_t(st.track_base) + i];
        GameObject* obj = b.obj.get();
        float* v = b.start;
        std::copy(t.keys.front().v, t.keys.front().v + 4, v);
        if (!obj) continue;
        Transform& tr = obj->transform();
        switch (t.kind) {
            case TrackKind::kPosition: {
                Vec3 p = tr.local_position();
                v[0] = p.x, v[1] = p.y, v[2] = p.z;
                break;
            }
            case TrackKind::kRotation: {
                // Each angle within half a turn of the next key, so the move takes the short way.
                Vec3 e = tr.local_euler_angles();
                // With the next key at 10 and the object at 350, the difference of 340 is over
                // 180, so the start becomes -10 and the turn covers 20 degrees.
                const float* next = t.keys.size() > 1 ? t.keys[1].v : t.keys.front().v;
                float a[3] = {e.x, e.y, e.z};
                for (int k = 0; k < 3; ++k) {
                    while (a[k] - next[k] > 180) a[k] -= 360;
                    while (a[k] - next[k] < -180) a[k] += 360;
                    v[k] = a[k];
                }
                break;
            }
            case TrackKind::kScale: {
                Vec3 s = tr.local_scale();
                v[0] = s.x, v[1] = s.y, v[2] = s.z;
                break;
            }
            case TrackKind::kActive: v[0] = obj->active_self() ? 1.0f : 0.0f; break;
            case TrackKind::kColor:
                if (b.comp) {
                    Color c = t.color.get(*b.comp);
                    v[0] = c.r, v[1] = c.g, v[2] = c.b, v[3] = c.a;
                }
                break;
            case TrackKind::kAlpha:
                if (b.comp) v[0] = t.color.get(*b.comp).a;
                break;
            case TrackKind::kFloat: break;
        }
    }
}

// Takes the first transition in list order whose conditions all hold. The trigger is cleared only
// at that point, so a failed condition leaves it pending for a later transition, layer or step.
bool Animator::take_transition(int layer) {
    Layer& L = layers_[size_t(layer)];
    for (const AnimTransition& t : controller_->transitions()) {
        if (t.layer != layer) continue;
        if (t.from >= 0 && t.from != L.state) continue;
        if (t.from < 0 && !t.to_self && t.to == L.state) continue;
        if (t.trigger < 0 && t.exit_time < 0) continue;
        if (t.trigger >= 0 && !triggers_[size_t(t.trigger)]) continue;
        if (t.exit_time >= 0 && normalized_time(layer) < t.exit_time) continue;
        if (t.trigger >= 0) triggers_[size_t(t.trigger)] = 0;
        // The search ends here too, so no later transition of this layer is tried in this step.
        if (t.stay) return false;
        enter(t.to);
        return true;
    }
    return false;
}

// Fires events after from, up to and including to; inclusive also admits those exactly at from. An
// event at 0.5 fires in the step from 0.2 to 0.5 and not again from 0.5 to 0.8. The early break
// relies on events being in time order.
void Animator::fire_events(int layer, float from, float to, bool inclusive) {
    const int state = layers_[size_t(layer)].state;
    const AnimState& st = controller_->states()[size_t(state)];
    for (const ClipEvent& e : st.clip->events()) {
        if (e.t > to) break;
        if (e.t < from || (e.t == from && !inclusive)) continue;
        int idx = controller_->event_index(e.handler);
        int h = idx >= 0 && size_t(idx) < handler_of_.size() ? handler_of_[size_t(idx)] : -1;
        if (h >= 0) {
            named_[size_t(h)].second();
        } else if (idx >= 0 && !warned_[size_t(idx)]) {
            warned_[size_t(idx)] = 1;
            debug_log("Animator on %s: event %s has no handler", game_object().name().c_str(), e.handler.c_str());
        }
        // A handler may switch this animator off or move it to another state.
        if (layers_[size_t(layer)].state != state || !is_active_and_enabled()) return;
    }
}

void Animator::tick(float dt) {
    if (!controller_) return;
    if (!bound_) rebind();
    if (layers_.size() != size_t(controller_->layer_count())) enter_defaults();
    for (int l = 0; l < int(layers_.size()); ++l) {
        if (layers_[size_t(l)].state < 0) continue;
        tick_layer(l, dt);
        if (!is_active_and_enabled()) return;
    }
}

void Animator::tick_layer(int layer, float dt) {
    // Exit times are judged on the time reached in earlier steps, and a state entered here gets
    // this step's whole dt.
    take_transition(layer);
    Layer& L = layers_[size_t(layer)];
    const AnimState& st = controller_->states()[size_t(L.state)];
    if (!st.clip) return;
    const AnimationClip& clip = *st.clip;
    const float len = clip.length();
    const int state = L.state;
    // On a state's first step this lets events at time 0 fire, which the open lower bound would
    // otherwise leave out.
    const bool inclusive = L.fresh;
    L.fresh = false;
    float prev = L.time;
    // The clamp keeps time from running backwards; a negative speed holds the clip still.
    float adv = std::max(0.0f, dt * speed * st.speed);
    auto moved_on = [&] { return layers_[size_t(layer)].state != state || !is_active_and_enabled(); };
    if (clip.looping() && len > 0) {
        L.time += adv;
        float from = prev;
        bool inc = inclusive;
        // With a 1 s clip at 0.8 and adv 0.5, time becomes 1.3: events after 0.8 up to 1 fire,
        // time drops to 0.3 with one loop counted, then events from 0 to 0.3 fire. The test is
        // strict, so a time exactly at len does not wrap yet.
        for (int wraps = 0; layers_[size_t(layer)].time > len; ++wraps) {
            Layer& M = layers_[size_t(layer)];
            if (wraps >= 4) {  // a huge step: skip whole cycles rather than fire them all
                M.time = std::fmod(M.time, len);
                break;
            }
            fire_events(layer, from, len, inc);
            // A state entered by a handler has its own time, which the subtraction below must not
            // touch.
            if (moved_on()) return;
            Layer& N = layers_[size_t(layer)];
            N.time -= len;
            ++N.cycles;
            from = 0;
            inc = true;
        }
        fire_events(layer, from, layers_[size_t(layer)].time, inc);
    } else {
        L.time = std::min(prev + adv, len);
        // Once the clip stands at its end, no event repeats; inclusive still lets a zero-length
        // clip fire its events at 0 once.
        if (L.time > prev || inclusive) fire_events(layer, prev, layers_[size_t(layer)].time, inclusive);
    }
    if (moved_on()) return;
    apply_pose(layer);
}

void Animator::apply_pose(int layer) {
    Layer& L = layers_[size_t(layer)];
    const AnimState& st = controller_->states()[size_t(L.state)];
    const AnimationClip& clip = *st.clip;
    if (L.settled) return;
    // Marked before writing, so the final pose is written this once and later steps leave the
    // targets alone until enter() clears the mark.
    if (!clip.looping() && L.time >= clip.length()) L.settled = true;
    const auto& tracks = clip.tracks();
    for (size_t i = 0; i < tracks.size(); ++i) {
        const AnimTrack& t = tracks[i];
        Binding& b = bindings_[size_t(st.track_base) + i];
        GameObject* obj = b.obj.get();
        if (!obj) continue;
        float v[4] = {};
        t.sample(L.time, v, t.from_current ? b.start : nullptr);
        Transform& tr = obj->transform();
        switch (t.kind) {
            case TrackKind::kPosition:
                if (apply_root_motion && t.path.empty())
                    move_root(L, t, tr);
                else
                    tr.set_local_position({v[0], v[1], v[2]});
                break;
            case TrackKind::kRotation: tr.set_local_rotation(Quat::euler(v[0], v[1], v[2])); break;
            case TrackKind::kScale: tr.set_local_scale({v[0], v[1], v[2]}); break;
            case TrackKind::kActive:
                if (obj->active_self() != (v[0] > 0.5f)) obj->set_active(v[0] > 0.5f);
                break;
            case TrackKind::kColor: t.color.set(*b.comp, Color{v[0], v[1], v[2], v[3]}); break;
            // Only alpha is animated, so the colour is read back and its other channels are
            // written unchanged.
            case TrackKind::kAlpha: {
                Color c = t.color.get(*b.comp);
                c.a = v[0];
                t.color.set(*b.comp, c);
                break;
            }
            case TrackKind::kFloat: t.value.set(*b.comp, v[0]); break;
        }
    }
}

// [SECTION] AnimationSystem

AnimationSystem::AnimationSystem() {
    assert(!g_system && "one animation system at a time");
    g_system = this;
    lists_[0].reserve(256);
    lists_[1].reserve(64);
    // Made after the scene: take the animators already live (set-up only).
    if (Engine::exists())
        Engine::current().world().for_each_live([&](GameObject& o) {
            if (!o.active_in_hierarchy()) return;
            for (Component* c : o.components())
                if (auto* a = dynamic_cast<Animator*>(c); a && a->is_active_and_enabled()) add(*a);
        });
}

// Animators still listed are marked as not joined, so they do not try to leave a list later and
// can join another system.
AnimationSystem::~AnimationSystem() {
    for (auto& l : lists_)
        for (Animator* a : l)
            if (a) a->slot_ = -1;
    if (g_system == this) g_system = nullptr;
}

AnimationSystem* AnimationSystem::current() { return g_system; }

size_t AnimationSystem::live_count() const {
    size_t n = 0;
    for (const auto& l : lists_)
        for (Animator* a : l) n += a != nullptr;
    return n;
}

// Normal and unscaled animators share the frame list, and run() picks their delta. A negative
// slot_ means not joined, so adding twice does nothing.
void AnimationSystem::add(Animator& a) {
    if (a.slot_ >= 0) return;
    int l = a.mode_ == AnimatorUpdateMode::kAnimatePhysics ? kPhysicsList : kFrameList;
    a.list_ = l;
    a.slot_ = int(lists_[l].size());
    lists_[l].push_back(&a);
}

// Outside a run the last animator fills the gap. During a run that could move an unticked animator
// behind the loop, so the slot is nulled and run() closes the gap afterwards. slot_ is reset last
// because the animator may itself be the last entry.
void AnimationSystem::remove(Animator& a) {
    if (a.slot_ < 0) return;
    auto& v = lists_[a.list_];
    if (iterating_[a.list_]) {
        v[size_t(a.slot_)] = nullptr;
        holes_[a.list_] = true;
    } else {
        Animator* last = v.back();
        v[size_t(a.slot_)] = last;
        last->slot_ = a.slot_;
        v.pop_back();
    }
    a.slot_ = -1;
}

void AnimationSystem::run(int list, float dt) {
    auto& v = lists_[list];
    const Time& time = Engine::current().time();
    iterating_[list] = true;
    // Animators joining during the loop wait for the next step.
    for (size_t i = 0, n = v.size(); i < n; ++i) {
        Animator* a = v[i];
        if (!a) continue;
        float step = dt;
        if (list == kFrameList)
            step = a->mode_ == AnimatorUpdateMode::kUnscaledTime ? time.unscaled_delta : time.delta;
        a->tick(step);
    }
    iterating_[list] = false;
    if (holes_[list]) {
        // Closes gaps in order and renumbers: [A, null, C] becomes [A, C], with C's slot going
        // from 2 to 1. remove() relies on slot_ matching the position.
        size_t w = 0;
        for (size_t i = 0; i < v.size(); ++i)
            if (v[i]) {
                v[i]->slot_ = int(w);
                v[w++] = v[i];
            }
        v.resize(w);
        holes_[list] = false;
    }
}

// The 0 is not used: for the frame list, run() takes each step from the engine's time.
void AnimationSystem::animate() { run(kFrameList, 0); }
void AnimationSystem::physics_step(float dt) { run(kPhysicsList, dt); }

}  // namespace qv
