// The frame loop: input, physics steps, start, update, delayed calls and routines,
// late update, animation, drawing, end of frame, destruction, scene load.
#include "platform/core/engine.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/core/log.h"
#include "platform/core/trace.h"

namespace qv {

// The scheduler is built from world_ and time_, so both must stay declared before it in the class.
Engine::Engine() : scheduler_(world_, time_) {
    assert(!current_ && "one engine at a time");
    current_ = this;
    trace().set_clock(0, 0);
}

Engine::~Engine() {
    // Objects go while current_ still points here, so teardown code that calls world() or
    // game_time() can still reach this engine.
    world_.destroy_all();
    if (current_ == this) current_ = nullptr;
}

// Scenes may be registered in any order, with an index of zero or more. Registering 3 first makes
// four slots; 0 to 2 have no builder, and load_scene refuses them until they get one.
void Engine::register_scene(int index, std::string name, SceneBuilder build) {
    if (index >= int(scenes_.size())) scenes_.resize(size_t(index) + 1);
    scenes_[size_t(index)] = SceneDef{std::move(name), std::move(build)};
}

void Engine::load_scene(int index) {
    if (index < 0 || index >= int(scenes_.size()) || !scenes_[size_t(index)].build) {
        debug_log("Scene %d is not in the build", index);
        return;
    }
    pending_scene_ = index;
}

// Borrows load_scene's check, then takes the request back out so that step_frame does not load the
// same scene again.
void Engine::load_scene_now(int index) {
    load_scene(index);
    if (pending_scene_ >= 0) {
        int i = pending_scene_;
        pending_scene_ = -1;
        apply_scene_load(i);
    }
}

void Engine::apply_scene_load(int index) {
    // Modules hear of the unloading while the old scene's objects still exist, and of the loading
    // only once the new batch is closed.
    for (EngineModule* m : modules_) m->scene_unloading(world_.current_scene());
    world_.unload_scene_objects();
    world_.set_current_scene(index);
    time_.scene_load_time = time_.time;
    Trace& t = trace();
    if (t.enabled()) {
        JsonLine l = t.begin("scene");
        l.integer("index", index).str("name", scenes_[size_t(index)].name);
        t.emit(l);
    }
    world_.begin_batch();
    scenes_[size_t(index)].build(world_);
    world_.end_batch();
    for (EngineModule* m : modules_) m->scene_loaded(index);
}

void Engine::remove_module(EngineModule* m) {
    // Forgets the pointer without deleting the module. Not to be called from a module's hook,
    // because the frame loop is then iterating over this list.
    modules_.erase(std::remove(modules_.begin(), modules_.end(), m), modules_.end());
}
void Engine::remove_dump_section(DumpSection* s) {
    dumps_.erase(std::remove(dumps_.begin(), dumps_.end(), s), dumps_.end());
}

void Engine::step_frame(double unscaled_dt) {
    Time& t = time_;
    t.unscaled_delta = float(unscaled_dt);
    // The clamp comes before the scale: 0.5 s real with a maximum of 0.1 and a scale of 0.5 gives
    // 0.05. unscaled_delta keeps the full 0.5.
    t.delta = std::min(float(unscaled_dt), t.maximum_delta_time) * t.time_scale;
    t.time += double(t.delta);
    t.unscaled_time += unscaled_dt;
    ++t.frame_count;
    trace().set_clock(t.time, t.frame_count);

    for (EngineModule* m : modules_) m->begin_frame();

    // Fixed steps on scaled time. The cap keeps a long frame from snowballing.
    physics_accumulator_ += double(t.delta);
    double step = double(t.fixed_delta_time);
    // With a maximum of 0.33 and steps of 0.02 this is ceil(16.5) = 17. At least one step is
    // allowed even when the maximum is shorter than a step.
    int cap = max_physics_steps > 0
                  ? max_physics_steps
                  : std::max(1, int(std::ceil(double(t.maximum_delta_time) / step)));
    int steps = 0;
    // The thousandth of a step absorbs rounding: 0.01999 gathered still runs a 0.02 step. The
    // accumulator then dips just below zero and the next frame pays it back.
    while (physics_accumulator_ + step * 1e-3 >= step && steps < cap) {
        t.in_fixed_step = true;
        world_.run_fixed_update();
        for (EngineModule* m : modules_) m->physics_step(float(step));
        t.in_fixed_step = false;
        physics_accumulator_ -= step;
        t.fixed_time += step;
        ++steps;
        step = double(t.fixed_delta_time);  // a fixed step may change the step length
    }
    // Drops the backlog once the cap is hit: 0.66 s gathered minus 17 steps of 0.02 leaves 0.32,
    // which is thrown away. fixed_time counts only the steps that ran.
    if (steps == cap && physics_accumulator_ >= step) physics_accumulator_ = 0;

    world_.run_start();
    world_.run_update();
    scheduler_.run_delayed(t);
    scheduler_.run_routines(t);
    for (EngineModule* m : modules_) m->after_update();
    world_.run_late_update();
    for (EngineModule* m : modules_) m->animate();
    for (EngineModule* m : modules_) m->render();
    scheduler_.run_end_of_frame(t);
    for (EngineModule* m : modules_) m->end_of_frame();
    world_.flush_destroyed(float(t.time));
    if (pending_scene_ >= 0) {
        int i = pending_scene_;
        // Cleared before the load, so a load_scene call made by the builder or a module stays
        // queued for the next frame.
        pending_scene_ = -1;
        apply_scene_load(i);
    }
}

std::string Engine::dump_json() {
    JsonWriter w;
    w.begin_object();
    w.key("scene").value(world_.current_scene());
    // The unscaled clock, which keeps counting while the time scale is 0.
    w.key("time").value(time_.unscaled_time);
    w.key("timeScale").value(double(time_.time_scale));
    w.key("frame").value(int64_t(time_.frame_count));
    w.key("objects").begin_array();
    world_.for_each_live([&](GameObject& o) {
        if (!o.active_in_hierarchy() || o.tag() == kUntagged) return;
        Vec3 p = o.transform().position();
        w.begin_object();
        w.key("path").value(o.path());
        w.key("tag").value(o.tag_name());
        w.key("pos").begin_array().value(double(p.x)).value(double(p.y)).value(double(p.z)).end_array();
        w.end_object();
    });
    w.end_array();
    for (DumpSection* s : dumps_) {
        // The key is already written, so a section has to write exactly one value.
        w.key(s->dump_name());
        s->dump(w);
    }
    w.end_object();
    return w.str();
}

}  // namespace qv
