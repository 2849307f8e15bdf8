// World: owns every scene object and template, runs their lifecycle steps in order.
// Activation takes effect at once; destruction is deferred to the end of the frame.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/game_object.h"

namespace qv {

inline constexpr int kMaxLayers = 32;

// Told about objects and components coming and going (physics, drawing, sound, scheduler).
class WorldListener {
public:
    virtual ~WorldListener() = default;
    virtual void on_component_live(Component&, bool live) { (void)live; }
    virtual void on_object_destroyed(GameObject&) {}
};

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // [SECTION] Making objects.
    // A new object in the current scene (or a template when `is_template`).
    GameObject& create(std::string_view name, Transform* parent = nullptr, bool is_template = false);
    GameObject& create_template(std::string_view name, Transform* parent = nullptr) {
        return create(name, parent, true);
    }
    // A full copy of `src` and everything below it; references inside point into the copy.
    // If the copy ends up active, its creation and enable steps have run on return.
    GameObject& instantiate(const GameObject& src, Transform* parent = nullptr);
    GameObject& instantiate(const GameObject& src, Vec3 pos, Quat rot, Transform* parent = nullptr);
    // Deferred to the end of the frame (or after `delay` seconds of scaled time).
    void destroy(GameObject& obj, float delay = 0.0f);
    // Survives scene loads, with everything below it.
    void dont_destroy_on_load(GameObject& obj);

    // While true, new objects wait for end_batch() before their creation steps
    // (scene builders set fields after adding components).
    void begin_batch();
    void end_batch();

    // [SECTION] Finding (setup only: these walk every object).
    GameObject* find_with_tag(std::string_view tag) const;
    void find_all_with_tag(std::string_view tag, std::vector<GameObject*>& out) const;
    GameObject* find(std::string_view name) const;
    // Live (non-template) objects, for dumps and tests.
    template <class F>
    void for_each_live(F&& f) const {
        for (const auto& s : slots_)
            if (s.obj->alive_ && !s.obj->is_template_) f(*s.obj);
    }
    size_t live_object_count() const;

    // [SECTION] Tags and layers.
    TagId tag_id(std::string_view name);
    std::string_view tag_name(TagId id) const { return tags_[id]; }
    int layer_id(std::string_view name);  // adds the layer if new; "Default" is 0
    int find_layer(std::string_view name) const;  // -1 if unknown
    std::string_view layer_name(int id) const { return layers_[size_t(id)]; }

    // [SECTION] Frame steps, called by the engine loop.
    void run_fixed_update();
    void run_start();
    void run_update();
    void run_late_update();
    void flush_destroyed(float now);
    // Destroys everything not marked to survive; used by scene loads.
    void unload_scene_objects();
    void destroy_all();

    int current_scene() const { return current_scene_; }
    void set_current_scene(int index) { current_scene_ = index; }

    void add_listener(WorldListener* l) { listeners_.push_back(l); }
    void remove_listener(WorldListener* l);

    // Internal: called by GameObject and Component.
    void on_set_active(GameObject& obj);
    void on_set_enabled(Component& c);
    void on_attach(GameObject& obj, Component& c);

private:
    struct Slot {
        std::unique_ptr<GameObject> obj;
    };
    struct PendingDestroy {
        GameObject* obj;
        uint32_t gen;
        float at;
    };
    enum ListId { kUpdateList = 0, kLateList = 1, kFixedList = 2 };
    struct HookList {
        std::vector<Component*> items;
        bool has_holes = false;
        int iterating = 0;
    };

    GameObject& alloc_object();
    GameObject& clone_tree(const GameObject& src, Transform* parent,
                           std::unordered_map<const void*, void*>& map);
    void refresh_hierarchy(GameObject& obj, bool parent_active);
    void set_live(Component& c, bool live);
    void add_to_list(Component& c, ListId id);
    void remove_from_list(Component& c, ListId id);
    template <class F>
    void run_list(ListId id, F&& call);
    void compact(HookList& l, ListId id);
    void destroy_now(GameObject& obj);
    void activate_new(GameObject& obj);

    std::vector<Slot> slots_;
    std::vector<uint32_t> free_slots_;
    HookList lists_[3];
    std::vector<Component*> start_queue_;
    std::vector<Component*> start_work_;
    std::vector<PendingDestroy> pending_destroy_;
    std::vector<GameObject*> batch_;
    std::vector<WorldListener*> listeners_;
    std::vector<std::string> tags_;
    std::vector<std::string> layers_;
    int batch_depth_ = 0;
    int current_scene_ = 0;
};

}  // namespace qv
