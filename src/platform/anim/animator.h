// Animator: plays an AnimatorController on an object, following triggers, firing clip
// events into bound handlers. Targets are resolved once when it binds; frames only write.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/anim/animator_controller.h"
#include "platform/anim/handler.h"
#include "platform/core/engine.h"

namespace qv {

enum class AnimatorUpdateMode : uint8_t {
    kNormal,          // scaled frame time, after late update
    kUnscaledTime,    // real frame time: animates while the time scale is 0
    kAnimatePhysics,  // once per physics step, with the fixed step
};

class Animator : public Behaviour {
public:
    Animator() = default;
    explicit Animator(ControllerPtr controller) : controller_(std::move(controller)) {}
    Animator(const Animator& o);

    // [SECTION] Setup.
    void set_controller(ControllerPtr c);
    const AnimatorController* controller() const { return controller_.get(); }
    AnimatorUpdateMode update_mode() const { return mode_; }
    void set_update_mode(AnimatorUpdateMode m);
    float speed = 1.0f;
    // Root motion: a position track on the animator's own object moves the object by the
    // track's change, along the object's own axes, instead of setting its local position.
    // A step animation then carries its object forward from wherever it stands.
    bool apply_root_motion = false;
    // The handler clip events of this name call; a member handler follows copies.
    void on_event(std::string_view name, Handler h);
    // Finds tracks' targets again (after the hierarchy below changed).
    void rebind();

    // [SECTION] Triggers. Each set goes to the trace; a set trigger waits until a
    // transition takes it. Ids avoid the name lookup on hot paths.
    int trigger_id(std::string_view name) const;
    void set_trigger(std::string_view name);
    void set_trigger(int id);
    void reset_trigger(std::string_view name);
    bool is_trigger_set(std::string_view name) const;

    // [SECTION] State, per layer (0 is the base layer).
    // Jumps to a state now, from its start, in the state's own layer.
    void play(std::string_view state);
    std::string_view current_state(int layer = 0) const;
    // Some layer is in that state.
    bool is_in(std::string_view state) const;
    float state_time(int layer = 0) const { return layer < int(layers_.size()) ? layers_[size_t(layer)].time : 0; }
    float normalized_time(int layer = 0) const;

    // One step of `dt` seconds; the animation system calls it in the frame's animate step.
    void tick(float dt);

    void awake() override;
    void on_enable() override;
    void on_disable() override;
    void visit_refs(RefVisitor& v) override;

private:
    friend class AnimationSystem;
    struct Binding {
        Ref<GameObject> obj;
        Component* comp = nullptr;
        float start[4] = {};  // the target's value at the state's entry (from_current tracks)
    };
    struct Layer {
        int state = -1;
        float time = 0;
        int cycles = 0;        // loops completed in this state
        bool fresh = true;     // nothing of the state has played yet: events at 0 are due
        bool settled = false;  // a finished one-shot clip wrote its last pose
        // Root motion: the root track's value and the loop count when it was last applied.
        Vec3 root_last{};
        int root_cycles = 0;
    };
    void enter(int state);
    void enter_defaults();
    void capture_start(int state);
    bool take_transition(int layer);
    void tick_layer(int layer, float dt);
    void fire_events(int layer, float from, float to, bool inclusive);
    void apply_pose(int layer);
    void move_root(Layer& L, const AnimTrack& t, Transform& tr);
    void trace_trigger(std::string_view name) const;

    ControllerPtr controller_;
    std::vector<Binding> bindings_;
    std::vector<uint8_t> triggers_;
    std::vector<std::pair<std::string, Handler>> named_;
    std::vector<int> handler_of_;  // per controller event name: index into named_
    std::vector<uint8_t> warned_;
    std::vector<Layer> layers_;
    bool bound_ = false;
    bool unknown_warned_ = false;
    AnimatorUpdateMode mode_ = AnimatorUpdateMode::kNormal;
    int slot_ = -1;
    int list_ = -1;
};

// Ticks live animators in the frame's animate step, or after each physics step.
class AnimationSystem final : public EngineModule {
public:
    AnimationSystem();
    ~AnimationSystem() override;
    static AnimationSystem* current();

    void animate() override;
    void physics_step(float dt) override;
    size_t live_count() const;

    // Internal: animators join and leave as they go live.
    void add(Animator& a);
    void remove(Animator& a);

private:
    void run(int list, float dt);
    std::vector<Animator*> lists_[2];  // frame, physics
    bool iterating_[2] = {};
    bool holes_[2] = {};
};

}  // namespace qv
