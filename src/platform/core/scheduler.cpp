// Delayed calls and routines. Calls run in due order, ties in the order they were made.
#include "platform/core/scheduler.h"

#include <algorithm>
#include <cstring>

#include "platform/core/time.h"

namespace qv {

// Keeps delayed calls and routines in flat vectors that the loop points walk by index. Cancelling,
// stopping or finishing clears only an entry's owner, and the entry is erased at the end of
// run_delayed or in sweep_routines, so indexes hold while component code runs. As a world listener
// it drops the entries of a destroyed object before its components are freed. It keeps references
// to the world and the clock, so both must outlive it.
Scheduler::Scheduler(World& world, const Time& time) : world_(world), time_(time) {
    calls_.reserve(512);
    due_.reserve(512);
    routines_.reserve(256);
    world_.add_listener(this);
}

Scheduler::~Scheduler() {
    world_.remove_listener(this);
    for (char* p : name_storage_) delete[] p;
}

// Each new name gets its own heap block, so the views in names_ stay valid when the vectors grow.
// A name seen before gets its old index: asking for A, B, A gives 0, 1, 0.
NameId Scheduler::name_id(std::string_view name) {
    for (size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name) return NameId(i);
    char* p = new char[name.size() + 1];
    std::memcpy(p, name.data(), name.size());
    p[name.size()] = 0;
    name_storage_.push_back(p);
    names_.emplace_back(p, name.size());
    return NameId(names_.size() - 1);
}

// [SECTION] Delayed calls

void Scheduler::add_call(Component& self, void (Component::*fn)(), std::string_view name,
                         float delay, float rate) {
    GameObject& o = self.game_object();
    // A negative delay counts as zero; 0.5 asked at time 10 is due at 10.5. The object's
    // generation is kept so that a reused slot is not taken for the same object.
    calls_.push_back(Call{time_.time + double(std::max(delay, 0.0f)), rate, seq_++, &self, &o,
                          o.generation(), name_id(name), fn});
}

void Scheduler::cancel_invoke(Component& self, std::string_view name) {
    NameId id = name_id(name);
    // Only marked, not erased: this may be called from a running call, while due_ still holds
    // indexes into calls_.
    for (Call& c : calls_)
        if (c.owner == &self && c.name == id) c.owner = nullptr;
}

void Scheduler::cancel_invoke(Component& self) {
    for (Call& c : calls_)
        if (c.owner == &self) c.owner = nullptr;
}

bool Scheduler::is_invoking(const Component& self, std::string_view name) {
    NameId id = name_id(name);
    for (const Call& c : calls_)
        if (c.owner == &self && c.name == id) return true;
    return false;
}

void Scheduler::run_delayed(const Time& t) {
    // Calls made while this runs wait for the next frame, even with no delay.
    uint64_t limit = seq_;
    // The small margin lets a call run this frame when rounding puts its due time a hair above the
    // clock.
    double now = t.time + 1e-9;
    // A repeating call that is due again after running goes round once more.
    for (int pass = 0; pass < 64; ++pass) {
        due_.clear();
        for (uint32_t i = 0; i < calls_.size(); ++i) {
            const Call& c = calls_[i];
            if (c.owner && c.seq < limit && c.due <= now) due_.push_back(i);
        }
        // With interval 0.25, due 1.0 and now 1.6, three passes run the call for 1.0, 1.25 and
        // 1.5, and the fourth finds nothing. After 64 passes the rest waits for the next frame.
        if (due_.empty()) break;
        std::sort(due_.begin(), due_.end(), [this](uint32_t a, uint32_t b) {
            const Call& x = calls_[a];
            const Call& y = calls_[b];
            return x.due != y.due ? x.due < y.due : x.seq < y.seq;
        });
        for (uint32_t i : due_) {
            Call& c = calls_[i];
            if (!c.owner || c.due > now) continue;  // cancelled by an earlier call
            Component* owner = c.owner;
            auto fn = c.fn;
            bool alive = c.obj->alive() && c.obj->generation() == c.gen;
            // Rescheduled or retired before the call runs, so the call can cancel itself or queue
            // itself again. The next due time counts from the last one, not from now, so repeats
            // do not drift.
            if (c.interval > 0)
                c.due += c.interval;
            else
                c.owner = nullptr;
            // The call may add calls (reallocating): `c` is not used after it.
            if (alive) (owner->*fn)();
        }
    }
    calls_.erase(std::remove_if(calls_.begin(), calls_.end(), [](const Call& c) { return !c.owner; }),
                 calls_.end());
}

size_t Scheduler::pending_calls() const {
    return size_t(std::count_if(calls_.begin(), calls_.end(), [](const Call& c) { return c.owner; }));
}

// [SECTION] Routines

size_t Scheduler::running_routines() const {
    return size_t(std::count_if(routines_.begin(), routines_.end(), [](const Entry& e) { return e.owner; }));
}

RoutineId Scheduler::add_routine(Component& self, RoutineFn fn) {
    GameObject& o = self.game_object();
    RoutineId id = next_routine_++;
    routines_.push_back(Entry{id, &self, &o, o.generation(), fn, Routine{}, Wait::next_frame(), 0, 0});
    // The entry is already stored, because step works by index. When the first step finishes the
    // routine, its entry is found by id and left for the next sweep, as this may run inside the
    // loop of run_routines.
    if (!step(routines_.size() - 1)) {
        for (Entry& e : routines_)
            if (e.id == id) e.owner = nullptr;
        routines_dirty_ = true;
    }
    return id;
}

bool Scheduler::step(size_t index) {
    Entry& e0 = routines_[index];
    // False also covers a stopped routine and an object that died or whose slot was reused;
    // callers then retire the entry.
    if (!e0.owner || !e0.obj->alive() || e0.obj->generation() != e0.gen) return false;
    Component* owner = e0.owner;
    RoutineFn fn = e0.fn;
    RoutineId id = e0.id;
    Routine st = e0.state;
    // The step may start routines and grow the vector: work on a copy, find the entry again.
    Wait w = (owner->*fn)(st);
    Entry* e = nullptr;
    if (index < routines_.size() && routines_[index].id == id) {
        e = &routines_[index];
    } else {
        for (Entry& x : routines_)
            if (x.id == id) e = &x;
    }
    // The routine was stopped during its own step, so the wait it returned is dropped.
    if (!e || !e->owner) return false;
    e->state = st;
    e->wait = w;
    switch (w.kind) {
        case Wait::Kind::kDone: return false;
        // Counted from this frame's time: a wait of 0.5 at 2.0 ends in the first frame at or after
        // 2.5.
        case Wait::Kind::kSeconds: e->resume_at = time_.time + double(w.seconds); break;
        case Wait::Kind::kRealSeconds: e->resume_at = time_.unscaled_time + double(w.seconds); break;
        default: break;
    }
    e->resume_frame = time_.frame_count;
    return true;
}

void Scheduler::run_routines(const Time& t) {
    // The count is taken first, so routines started during this pass are not stepped again in it.
    size_t n = routines_.size();
    for (size_t i = 0; i < n && i < routines_.size(); ++i) {
        Entry& e = routines_[i];
        if (!e.owner) continue;
        bool ready = false;
        switch (e.wait.kind) {
            case Wait::Kind::kNextFrame: ready = t.frame_count > e.resume_frame; break;
            case Wait::Kind::kSeconds: ready = t.time + 1e-9 >= e.resume_at; break;
            case Wait::Kind::kRealSeconds: ready = t.unscaled_time + 1e-9 >= e.resume_at; break;
            // The request is held by pointer and must stay alive until the wait ends.
            case Wait::Kind::kRequest: ready = e.wait.request->done(); break;
            default: break;
        }
        if (ready && !step(i)) {
            // Indexed afresh because the step may have grown the vector, leaving `e` dangling.
            routines_[i].owner = nullptr;
            routines_dirty_ = true;
        }
    }
    sweep_routines();
}

void Scheduler::run_end_of_frame(const Time&) {
    size_t n = routines_.size();
    for (size_t i = 0; i < n && i < routines_.size(); ++i) {
        Entry& e = routines_[i];
        // Each entry is visited once, so a routine that waits for the end of frame again resumes
        // at the next call.
        if (e.owner && e.wait.kind == Wait::Kind::kEndOfFrame && !step(i)) {
            routines_[i].owner = nullptr;
            routines_dirty_ = true;
        }
    }
    sweep_routines();
}

void Scheduler::sweep_routines() {
    if (!routines_dirty_) return;
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                   [](const Entry& e) { return !e.owner; }),
                    routines_.end());
    routines_dirty_ = false;
}

void Scheduler::stop_routine(RoutineId id) {
    for (Entry& e : routines_)
        if (e.id == id) {
            e.owner = nullptr;
            routines_dirty_ = true;
        }
}

void Scheduler::stop_all_routines(Component& self) {
    for (Entry& e : routines_)
        if (e.owner == &self) {
            e.owner = nullptr;
            routines_dirty_ = true;
        }
}

// Routines end when their object goes inactive; delayed calls only with the object.
void Scheduler::on_component_live(Component& c, bool live) {
    // Switching off just the component, with its object still active, leaves its routines running.
    if (!live && !c.game_object().active_in_hierarchy()) stop_all_routines(c);
}

void Scheduler::on_object_destroyed(GameObject& obj) {
    for (Call& c : calls_)
        if (c.obj == &obj) c.owner = nullptr;
    for (Entry& e : routines_)
        if (e.obj == &obj) {
            e.owner = nullptr;
            routines_dirty_ = true;
        }
}

}  // namespace qv
