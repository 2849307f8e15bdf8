// World: object slots, lifecycle lists, copies, destruction, tags and layers.
#include "platform/core/world.h"

#include <algorithm>
#include <limits>

namespace qv {

namespace {
// Points a copy's references into the copy; references outside it stay.
class CopyRemap final : public RefVisitor {
public:
    explicit CopyRemap(std::unordered_map<const void*, void*>& m) : map_(m) {}
    GameObject* map(GameObject* o) override { return lookup(o); }
    Component* map(Component* c) override { return lookup(c); }

private:
    template <class T>
    T* lookup(T* p) {
        // A null pointer or one outside the copied tree is not in the map and comes back
        // unchanged. Keys and values are stored with the same pointer type, which makes the cast
        // back from void* valid.
        auto it = map_.find(p);
        return it == map_.end() ? p : static_cast<T*>(it->second);
    }
    std::unordered_map<const void*, void*>& map_;
};
}  // namespace

World::World() {
    // The first tag and layer take index 0. Layer 0 must stay the default one, since layer_id
    // falls back to it and destroyed objects are reset to it.
    tags_.emplace_back("Untagged");
    layers_.emplace_back("Default");
    slots_.reserve(4096);
    for (auto& l : lists_) l.items.reserve(4096);
    start_queue_.reserve(1024);
    start_work_.reserve(1024);
    pending_destroy_.reserve(256);
}

// Components are held by raw pointer and deleted in destroy_now, so the objects must be torn down
// here, with their destroy steps and listener calls.
World::~World() { destroy_all(); }

// [SECTION] Making objects

GameObject& World::alloc_object() {
    uint32_t slot;
    // The slot freed last is reused first. Its GameObject is never freed before the world is, so
    // an old pointer still points at an object, and only the generation tells whether it is the
    // same one.
    if (!free_slots_.empty()) {
        slot = free_slots_.back();
        free_slots_.pop_back();
    } else {
        slot = uint32_t(slots_.size());
        slots_.push_back(Slot{std::unique_ptr<GameObject>(new GameObject())});
    }
    GameObject& o = *slots_[slot].obj;
    o.world_ = this;
    o.slot_ = slot;
    // destroy_now replaces the transform with a fresh one, so a reused slot needs its owner set
    // again.
    o.transform_.owner_ = &o;
    o.alive_ = true;
    return o;
}

GameObject& World::create(std::string_view name, Transform* parent, bool is_template) {
    GameObject& o = alloc_object();
    o.name_ = name;
    o.is_template_ = is_template || (parent && parent->owner_->is_template_);
    o.scene_ = parent ? parent->owner_->scene_ : current_scene_;
    // Inside a batch the object is held inactive, so no awake runs before the outermost end_batch.
    o.held_ = batch_depth_ > 0;
    if (o.held_) batch_.push_back(&o);
    if (parent) {
        o.transform_.parent_ = parent;
        parent->children_.push_back(&o.transform_);
    }
    o.transform_.mark_dirty();
    if (!o.is_template_) refresh_hierarchy(o, !parent || parent->owner_->active_in_hierarchy_);
    return o;
}

// Copies the object, then its children in order, and notes each source and copy in `map` for the
// later reference pass. The template flag comes from the new parent, not the source, so a copy of
// a template is an ordinary object unless it is put under a template. Each copy is held, so
// callers must have a batch open.
GameObject& World::clone_tree(const GameObject& src, Transform* parent,
                              std::unordered_map<const void*, void*>& map) {
    GameObject& o = alloc_object();
    map[&src] = &o;
    o.name_ = src.name_;
    o.tag_ = src.tag_;
    o.layer_ = src.layer_;
    o.active_self_ = src.active_self_;
    o.is_template_ = parent && parent->owner_->is_template_;
    o.scene_ = parent ? parent->owner_->scene_ : current_scene_;
    o.held_ = true;
    batch_.push_back(&o);
    o.transform_.local_pos_ = src.transform_.local_pos_;
    o.transform_.local_rot_ = src.transform_.local_rot_;
    o.transform_.local_scale_ = src.transform_.local_scale_;
    if (parent) {
        o.transform_.parent_ = parent;
        parent->children_.push_back(&o.transform_);
    }
    o.transform_.mark_dirty();
    o.components_.reserve(src.components_.size());
    for (Component* c : src.components_) {
        Component* n = c->internal_.clone(*c);
        n->owner_ = &o;
        // Carried over so that the copy can itself be cloned and joins the same update lists.
        n->internal_.clone = c->internal_.clone;
        n->internal_.hooks = c->internal_.hooks;
        o.components_.push_back(n);
        map[c] = n;
    }
    for (Transform* ch : src.transform_.children_) clone_tree(*ch->owner_, &o.transform_, map);
    return o;
}

GameObject& World::instantiate(const GameObject& src, Transform* parent) {
    // The copy takes the source's world pose, even under another parent.
    return instantiate(src, src.transform_.position(), src.transform_.rotation(), parent);
}

GameObject& World::instantiate(const GameObject& src, Vec3 pos, Quat rot, Transform* parent) {
    std::unordered_map<const void*, void*> map;
    begin_batch();
    GameObject& root = clone_tree(src, parent, map);
    // Set while the tree is still held, so awake already sees the final pose.
    root.transform_.set_pose(pos, rot);
    // References are mapped in a second pass, once the whole tree exists, because a component may
    // refer to an object copied after it. A reference to the source's child becomes one to the
    // copy's child.
    CopyRemap remap(map);
    std::vector<GameObject*> stack{&root};
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        for (Component* c : g->components_) c->visit_refs(remap);
        for (Transform* ch : g->transform_.children_) stack.push_back(ch->owner_);
    }
    end_batch();
    return root;
}

void World::begin_batch() { ++batch_depth_; }

void World::end_batch() {
    // Batches nest; only the outermost end releases the objects.
    if (--batch_depth_ > 0) return;
    // Release every held object first, then run creation steps from the roots of the batch.
    std::vector<GameObject*> batch;
    // Taken out first, because awake steps may open batches of their own and fill batch_ again.
    batch.swap(batch_);
    for (GameObject* g : batch) g->held_ = false;
    for (GameObject* g : batch) {
        // An awake step of an earlier object may have destroyed this one.
        if (!g->alive_ || g->is_template_) continue;
        Transform* p = g->transform_.parent_;
        // Only the roots are refreshed here; refresh_hierarchy goes down to their children, so a
        // parent awakes before its children.
        bool root_of_batch = !p || std::find(batch.begin(), batch.end(), p->owner_) == batch.end();
        if (root_of_batch) refresh_hierarchy(*g, !p || p->owner_->active_in_hierarchy_);
    }
}

void World::dont_destroy_on_load(GameObject& obj) {
    // Starts from the topmost parent, so the whole tree is kept. Scene -1 is the mark that
    // unload_scene_objects passes over.
    std::vector<GameObject*> stack{&obj.transform_.root().game_object()};
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        g->scene_ = -1;
        for (Transform* ch : g->transform_.children_) stack.push_back(ch->owner_);
    }
}

// [SECTION] Activation

void World::refresh_hierarchy(GameObject& obj, bool parent_active) {
    // An object with active_self_ set still counts as inactive under an inactive parent, and
    // becomes active when that parent does.
    bool now = !obj.is_template_ && !obj.held_ && obj.alive_ && !obj.pending_destroy_ &&
               parent_active && obj.active_self_;
    if (now != obj.active_in_hierarchy_) {
        obj.active_in_hierarchy_ = now;
        // Index loops: a step may add components or children.
        for (size_t i = 0; i < obj.components_.size(); ++i) {
            Component* c = obj.components_[i];
            if (now) {
                if (!c->internal_.awoken) {
                    // Set before the call, so awake runs once in a component's life even if it
                    // switches the object off and on.
                    c->internal_.awoken = true;
                    c->awake();
                    if (!obj.active_in_hierarchy_) return;  // awake switched it off again
                }
                // A disabled component still gets awake, but is not made live.
                if (c->enabled_) set_live(*c, true);
            } else {
                set_live(*c, false);
            }
            // A step flipped the object's state; the nested refresh has dealt with it, so this
            // older pass stops.
            if (obj.active_in_hierarchy_ != now) return;
        }
    }
    for (size_t i = 0; i < obj.transform_.children_.size(); ++i)
        refresh_hierarchy(*obj.transform_.children_[i]->owner_, obj.active_in_hierarchy_);
}

void World::on_set_active(GameObject& obj) {
    Transform* p = obj.transform_.parent_;
    refresh_hierarchy(obj, !p || p->owner_->active_in_hierarchy_);
}

void World::on_set_enabled(Component& c) {
    // On an inactive object the flag is just kept, and refresh_hierarchy applies it at the next
    // activation.
    if (c.owner_->active_in_hierarchy_) set_live(c, c.enabled_);
}

void World::on_attach(GameObject& obj, Component& c) {
    // On an inactive object awake waits until refresh_hierarchy first activates it.
    if (!obj.active_in_hierarchy_) return;
    c.internal_.awoken = true;
    c.awake();
    if (c.enabled_ && obj.active_in_hierarchy_) set_live(c, true);
}

void World::set_live(Component& c, bool live) {
    // Makes repeated requests harmless, so on_enable and on_disable alternate. The flag changes
    // before any hook runs, so a nested call sees the new state.
    if (c.live_ == live) return;
    c.live_ = live;
    uint32_t h = c.internal_.hooks;
    if (live) {
        if (h & kHookUpdate) add_to_list(c, kUpdateList);
        if (h & kHookLateUpdate) add_to_list(c, kLateList);
        if (h & kHookFixedUpdate) add_to_list(c, kFixedList);
        // A component switched on, off and on again before its first start is queued once.
        if (!c.started_ && !c.internal_.in_start_queue) {
            c.internal_.in_start_queue = true;
            start_queue_.push_back(&c);
        }
        for (WorldListener* l : listeners_) l->on_component_live(c, true);
        c.on_enable();
    } else {
        // Taken off the lists before on_disable; lists it was never on are skipped by their slot
        // of -1.
        for (int id = 0; id < 3; ++id) remove_from_list(c, ListId(id));
        for (WorldListener* l : listeners_) l->on_component_live(c, false);
        c.on_disable();
    }
}

void World::add_to_list(Component& c, ListId id) {
    HookList& l = lists_[id];
    // The position is remembered so that removal needs no search.
    c.internal_.slot[id] = int32_t(l.items.size());
    l.items.push_back(&c);
}

void World::remove_from_list(Component& c, ListId id) {
    int32_t s = c.internal_.slot[id];
    if (s < 0) return;
    HookList& l = lists_[id];
    // A hole is left instead of erasing, because run_list may be walking this list by index.
    // Compaction waits until no walk is under way.
    l.items[size_t(s)] = nullptr;
    l.has_holes = true;
    c.internal_.slot[id] = -1;
    if (l.iterating == 0) compact(l, id);
}

void World::compact(HookList& l, ListId id) {
    size_t w = 0;
    for (size_t r = 0; r < l.items.size(); ++r) {
        Component* c = l.items[r];
        if (!c) continue;
        // Order is kept and each moved component learns its new place: in A, hole, B, the last
        // goes from slot 2 to 1.
        c->internal_.slot[id] = int32_t(w);
        l.items[w++] = c;
    }
    l.items.resize(w);
    l.has_holes = false;
}

// [SECTION] Frame steps

template <class F>
void World::run_list(ListId id, F&& call) {
    HookList& l = lists_[id];
    // A counter, not a flag, so a nested run of the same list cannot compact it under the outer
    // one.
    ++l.iterating;
    // Index loop: the list may grow while it runs; new entries are not started yet.
    for (size_t i = 0; i < l.items.size(); ++i) {
        Component* c = l.items[i];
        if (c && c->started_) call(c);
    }
    if (--l.iterating == 0 && l.has_holes) compact(l, id);
}

void World::run_fixed_update() {
    run_list(kFixedList, [](Component* c) { c->fixed_update(); });
}
void World::run_update() {
    run_list(kUpdateList, [](Component* c) { c->update(); });
}
void World::run_late_update() {
    run_list(kLateList, [](Component* c) { c->late_update(); });
}

void World::run_start() {
    // Objects made inside a start step start in the same pass, before any update.
    for (int guard = 0; guard < 64 && !start_queue_.empty(); ++guard) {
        // Swapping leaves an empty queue for components made by the start steps; the next round
        // takes them. Whatever is left after 64 rounds waits for the next run_start.
        start_work_.swap(start_queue_);
        for (size_t i = 0; i < start_work_.size(); ++i) {
            Component* c = start_work_[i];
            // destroy_now nulls the entries of deleted components.
            if (!c) continue;
            c->internal_.in_start_queue = false;
            // A component switched off before its start is dropped here, and set_live queues it
            // again when it goes live.
            if (!c->live_ || c->started_) continue;
            // Set even without a start hook, because run_list skips components that are not
            // started.
            c->started_ = true;
            if (c->internal_.hooks & kHookStart) c->start();
        }
        start_work_.clear();
    }
}

// [SECTION] Destruction

void World::destroy(GameObject& obj, float delay) {
    if (!obj.alive_) return;
    // Zero or a negative delay becomes minus infinity, which is below any finite clock value, so
    // the next flush takes it.
    float at = delay > 0 ? delay : -std::numeric_limits<float>::infinity();
    pending_destroy_.push_back({&obj, obj.generation_, at});
}

void World::flush_destroyed(float now) {
    if (pending_destroy_.empty()) return;
    // Destroying may queue more; take only what was due when we started.
    size_t n = pending_destroy_.size();
    for (size_t i = 0; i < n; ++i) {
        PendingDestroy& p = pending_destroy_[i];
        if (p.at > now) continue;
        if (p.obj->alive_ && p.obj->generation_ == p.gen) destroy_now(*p.obj);
        p.obj = nullptr;
    }
    pending_destroy_.erase(std::remove_if(pending_destroy_.begin(), pending_destroy_.end(),
                                          [](const PendingDestroy& p) { return !p.obj; }),
                           pending_destroy_.end());
}

void World::destroy_now(GameObject& obj) {
    if (!obj.alive_) return;
    // Disable steps first, for the whole tree, then destroy steps.
    obj.pending_destroy_ = true;
    // pending_destroy_ is already set, so no hook can make the object active again while it is
    // torn down.
    if (obj.active_in_hierarchy_) refresh_hierarchy(obj, false);
    while (!obj.transform_.children_.empty()) destroy_now(*obj.transform_.children_.back()->owner_);
    // All destroy steps run before any component is deleted, so they can still reach their
    // siblings. Components that never awoke get none.
    for (Component* c : obj.components_)
        if (c->internal_.awoken) c->on_destroy();
    // Listeners hear of it while the components still exist, in time to drop their pointers to
    // them.
    for (WorldListener* l : listeners_) l->on_object_destroyed(obj);
    for (Component* c : obj.components_) {
        if (c->internal_.in_start_queue) {
            // Both queues are cleared, as this may happen inside run_start. Entries are nulled,
            // not erased, to keep its index valid.
            std::replace(start_queue_.begin(), start_queue_.end(), c, static_cast<Component*>(nullptr));
            std::replace(start_work_.begin(), start_work_.end(), c, static_cast<Component*>(nullptr));
        }
        for (int id = 0; id < 3; ++id) remove_from_list(*c, ListId(id));
        delete c;
    }
    obj.components_.clear();
    if (Transform* p = obj.transform_.parent_) {
        auto& sib = p->children_;
        // Leaving the parent's list is also what ends the parent's loop over its children when a
        // whole tree goes.
        sib.erase(std::find(sib.begin(), sib.end(), &obj.transform_));
    }
    obj.transform_ = Transform{};
    obj.name_.clear();
    obj.alive_ = false;
    obj.pending_destroy_ = false;
    obj.active_in_hierarchy_ = false;
    obj.active_self_ = true;
    obj.is_template_ = false;
    obj.held_ = false;
    obj.tag_ = kUntagged;
    obj.layer_ = 0;
    // Makes saved pairs of pointer and generation stale: one saved at 3 no longer matches at 4,
    // even when the slot is reused.
    ++obj.generation_;
    free_slots_.push_back(obj.slot_);
}

void World::unload_scene_objects() {
    for (auto& s : slots_) {
        GameObject& o = *s.obj;
        // Only roots are picked, since destroy_now takes their children along.
        if (o.alive_ && o.scene_ != -1 && !o.transform_.parent_) destroy_now(o);
    }
}

void World::destroy_all() {
    for (auto& s : slots_) {
        GameObject& o = *s.obj;
        if (o.alive_ && !o.transform_.parent_) destroy_now(o);
    }
    pending_destroy_.clear();
}

void World::remove_listener(WorldListener* l) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), l), listeners_.end());
}

// [SECTION] Finding, tags and layers

GameObject* World::find_with_tag(std::string_view tag) const {
    // Searched in slot order, which is not creation order once slots are reused. Inactive objects
    // are not found.
    for (const auto& s : slots_) {
        const GameObject& o = *s.obj;
        if (o.alive_ && o.active_in_hierarchy_ && tags_[o.tag_] == tag) return s.obj.get();
    }
    return nullptr;
}

// Matches are appended; what `out` already holds stays.
void World::find_all_with_tag(std::string_view tag, std::vector<GameObject*>& out) const {
    for (const auto& s : slots_) {
        const GameObject& o = *s.obj;
        if (o.alive_ && o.active_in_hierarchy_ && tags_[o.tag_] == tag) out.push_back(s.obj.get());
    }
}

GameObject* World::find(std::string_view name) const {
    for (const auto& s : slots_) {
        const GameObject& o = *s.obj;
        if (o.alive_ && o.active_in_hierarchy_ && o.name_ == name) return s.obj.get();
    }
    return nullptr;
}

size_t World::live_object_count() const {
    size_t n = 0;
    for (const auto& s : slots_)
        if (s.obj->alive_ && !s.obj->is_template_) ++n;
    return n;
}

TagId World::tag_id(std::string_view name) {
    for (size_t i = 0; i < tags_.size(); ++i)
        if (tags_[i] == name) return TagId(i);
    // An unknown tag is added, and none is removed, so ids stay valid for the world's life.
    tags_.emplace_back(name);
    return TagId(tags_.size() - 1);
}

int World::layer_id(std::string_view name) {
    int f = find_layer(name);
    if (f >= 0) return f;
    // With all layers taken, a new name gets layer 0 instead of an id of its own.
    if (layers_.size() >= size_t(kMaxLayers)) return 0;
    layers_.emplace_back(name);
    return int(layers_.size() - 1);
}

int World::find_layer(std::string_view name) const {
    for (size_t i = 0; i < layers_.size(); ++i)
        if (layers_[i] == name) return int(i);
    return -1;
}

}  // namespace qv
