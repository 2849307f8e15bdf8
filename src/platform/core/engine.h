// The engine root: world, clock, scheduler, random draws, scenes and the frame loop.
// Presentation, physics and input plug in as modules; core knows none of them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/json.h"
#include "platform/core/random.h"
#include "platform/core/scheduler.h"
#include "platform/core/time.h"
#include "platform/core/world.h"

namespace qv {

// A subsystem's hooks into the frame, called in registration order.
class EngineModule {
public:
    virtual ~EngineModule() = default;
    virtual void begin_frame() {}               // read devices (input)
    virtual void physics_step(float) {}         // after the behaviours' fixed steps
    virtual void after_update() {}              // after update, delayed calls and routines
    virtual void animate() {}                   // after late update
    virtual void render() {}                    // drawing, visibility
    virtual void end_of_frame() {}              // after end-of-frame routines (captures)
    virtual void scene_unloading(int) {}
    virtual void scene_loaded(int) {}
};

// A named section of --dump's object.
class DumpSection {
public:
    virtual ~DumpSection() = default;
    virtual const char* dump_name() const = 0;
    virtual void dump(JsonWriter& w) = 0;
};

using SceneBuilder = std::function<void(World&)>;

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& current() { return *current_; }
    static bool exists() { return current_ != nullptr; }

    World& world() { return world_; }
    Time& time() { return time_; }
    Scheduler& scheduler() { return scheduler_; }
    Random& random() { return random_; }

    // [SECTION] Scenes by build index.
    void register_scene(int index, std::string name, SceneBuilder build);
    int scene_count() const { return int(scenes_.size()); }
    const std::string& scene_name(int index) const { return scenes_[size_t(index)].name; }
    // Takes effect at the end of the frame; the last request of a frame wins.
    void load_scene(int index);
    // Loads at once; for start-up and tests.
    void load_scene_now(int index);
    int pending_scene() const { return pending_scene_; }

    // [SECTION] The loop.
    void add_module(EngineModule* m) { modules_.push_back(m); }
    void remove_module(EngineModule* m);
    void add_dump_section(DumpSection* s) { dumps_.push_back(s); }
    void remove_dump_section(DumpSection* s);
    // One frame of `unscaled_dt` real seconds.
    void step_frame(double unscaled_dt);
    // Physics steps per frame never exceed this (0: as many as maximum_delta_time allows).
    int max_physics_steps = 0;

    void quit() { quit_requested_ = true; }
    bool quit_requested() const { return quit_requested_; }

    // The whole --dump object.
    std::string dump_json();

private:
    struct SceneDef {
        std::string name;
        SceneBuilder build;
    };
    void apply_scene_load(int index);

    World world_;
    Time time_;
    Scheduler scheduler_;
    Random random_;
    std::vector<SceneDef> scenes_;
    std::vector<EngineModule*> modules_;
    std::vector<DumpSection*> dumps_;
    double physics_accumulator_ = 0;
    int pending_scene_ = -1;
    bool quit_requested_ = false;
    static inline Engine* current_ = nullptr;
};

// Short ways to the root's parts, for game code.
inline World& world() { return Engine::current().world(); }
inline Time& game_time() { return Engine::current().time(); }
inline Scheduler& scheduler() { return Engine::current().scheduler(); }
inline Random& rng() { return Engine::current().random(); }

}  // namespace qv
