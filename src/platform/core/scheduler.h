// Delayed calls by name and waiting routines, run by the engine loop at fixed points.
// Delayed calls run on scaled time and survive deactivation; both end with their object.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/world.h"

namespace qv {

struct Time;
using NameId = uint32_t;

// Something a routine can wait for (a web request, a video ...).
class PendingRequest {
public:
    virtual ~PendingRequest() = default;
    virtual bool done() const = 0;
};

// What a routine step returns: how long to wait before the next step.
struct Wait {
    enum class Kind : uint8_t { kDone, kNextFrame, kSeconds, kRealSeconds, kEndOfFrame, kRequest };
    Kind kind = Kind::kDone;
    float seconds = 0;
    const PendingRequest* request = nullptr;

    static Wait done() { return {}; }
    static Wait next_frame() { return {Kind::kNextFrame}; }
    static Wait seconds_of(float s) { return {Kind::kSeconds, s}; }           // scaled time
    static Wait real_seconds(float s) { return {Kind::kRealSeconds, s}; }     // unscaled time
    static Wait end_of_frame() { return {Kind::kEndOfFrame}; }
    static Wait until(const PendingRequest& r) { return {Kind::kRequest, 0, &r}; }
};

// A routine's own state between steps: where it is and a few locals.
struct Routine {
    int pc = 0;
    int i[4] = {};
    float f[4] = {};
};

using RoutineFn = Wait (Component::*)(Routine&);
using RoutineId = uint32_t;

class Scheduler final : public WorldListener {
public:
    Scheduler(World& world, const Time& time);
    ~Scheduler() override;

    NameId name_id(std::string_view name);

    // [SECTION] Delayed calls.
    template <class T>
    void invoke(T* self, void (T::*fn)(), std::string_view name, float delay) {
        add_call(*self, static_cast<void (Component::*)()>(fn), name, delay, -1.0f);
    }
    // First after `delay`, then every `rate` seconds.
    template <class T>
    void invoke_repeating(T* self, void (T::*fn)(), std::string_view name, float delay, float rate) {
        add_call(*self, static_cast<void (Component::*)()>(fn), name, delay, rate);
    }
    void cancel_invoke(Component& self, std::string_view name);
    void cancel_invoke(Component& self);
    bool is_invoking(const Component& self, std::string_view name);
    size_t pending_calls() const;

    // [SECTION] Routines. The first step runs at once, inside start_routine.
    template <class T>
    RoutineId start_routine(T* self, Wait (T::*fn)(Routine&)) {
        return add_routine(*self, static_cast<RoutineFn>(fn));
    }
    void stop_routine(RoutineId id);
    void stop_all_routines(Component& self);
    size_t running_routines() const;

    // [SECTION] Loop points.
    void run_delayed(const Time& t);
    void run_routines(const Time& t);
    void run_end_of_frame(const Time& t);

    void on_component_live(Component& c, bool live) override;
    void on_object_destroyed(GameObject& obj) override;

private:
    struct Call {
        double due;
        float interval;
        uint64_t seq;
        Component* owner;
        GameObject* obj;
        uint32_t gen;
        NameId name;
        void (Component::*fn)();
    };
    struct Entry {
        RoutineId id;
        Component* owner;
        GameObject* obj;
        uint32_t gen;
        RoutineFn fn;
        Routine state;
        Wait wait;
        double resume_at;
        int64_t resume_frame;
    };

    void add_call(Component& self, void (Component::*fn)(), std::string_view name, float delay,
                  float rate);
    RoutineId add_routine(Component& self, RoutineFn fn);
    // Runs one step of routine `index`; false when it has finished.
    bool step(size_t index);
    void sweep_routines();

    World& world_;
    std::vector<std::string_view> names_;
    std::vector<char*> name_storage_;
    std::vector<Call> calls_;
    std::vector<uint32_t> due_;
    std::vector<Entry> routines_;
    uint64_t seq_ = 0;
    RoutineId next_routine_ = 1;
    const Time& time_;
    bool routines_dirty_ = false;
};

}  // namespace qv
