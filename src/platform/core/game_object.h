// Scene objects: GameObject with its Transform, and Ref<T>, the handle kept across frames.
// Objects live in the World's stable slots; a Ref notices when its slot is reused.
#pragma once

#include <cassert>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace qv {

class World;
using TagId = uint16_t;
inline constexpr TagId kUntagged = 0;

// The local pose is the stored truth; the world matrix and rotation are caches rebuilt on reading.
// Any new code that changes the local pose or the parent has to call mark_dirty, or this object
// and its children keep answering with old world poses.
class Transform {
public:
    GameObject& game_object() const { return *owner_; }

    // [SECTION] Local pose, relative to the parent.
    Vec3 local_position() const { return local_pos_; }
    Quat local_rotation() const { return local_rot_; }
    Vec3 local_scale() const { return local_scale_; }
    Vec3 local_euler_angles() const { return local_rot_.euler_angles(); }
    void set_local_position(Vec3 p);
    void set_local_rotation(Quat q);
    void set_local_scale(Vec3 s);
    // Kept as a quaternion, so the angles read back may be a different triple for the same
    // rotation.
    void set_local_euler_angles(Vec3 e) { set_local_rotation(Quat::euler(e)); }
    void set_local_pose(Vec3 p, Quat q);

    // [SECTION] World pose.
    Vec3 position() const;
    Quat rotation() const;
    Vec3 lossy_scale() const;
    Vec3 euler_angles() const { return rotation().euler_angles(); }
    void set_position(Vec3 p);
    void set_rotation(Quat q);
    void set_euler_angles(Vec3 e) { set_rotation(Quat::euler(e)); }
    void set_pose(Vec3 p, Quat q);
    const Mat4& local_to_world() const;
    // Inverts the matrix on every call; keep the result when converting many points.
    Mat4 world_to_local() const { return local_to_world().inverse(); }

    Vec3 forward() const { return rotation() * Vec3::forward(); }
    Vec3 up() const { return rotation() * Vec3::up(); }
    Vec3 right() const { return rotation() * Vec3::right(); }
    Vec3 transform_point(Vec3 p) const { return local_to_world().transform_point(p); }
    // Turns the vector only: unlike transform_point, neither position nor scale affects it.
    Vec3 transform_direction(Vec3 d) const { return rotation() * d; }
    Vec3 inverse_transform_point(Vec3 p) const { return world_to_local().transform_point(p); }
    // The offset is along world axes, whatever way the object faces.
    void translate(Vec3 d) { set_position(position() + d); }
    // Degrees about local axes, as Euler (x, y, z).
    void rotate(Vec3 euler_degrees) { set_local_rotation(local_rot_ * Quat::euler(euler_degrees)); }
    void look_at(Vec3 target, Vec3 up = Vec3::up());

    // [SECTION] Hierarchy.
    Transform* parent() const { return parent_; }
    int child_count() const { return int(children_.size()); }
    // Unchecked: i must lie between 0 and child_count() - 1.
    Transform& child(int i) const { return *children_[size_t(i)]; }
    int sibling_index() const;
    // Keeps the world pose unless keep_world is false.
    void set_parent(Transform* p, bool keep_world = true);
    Transform* find(std::string_view path) const;  // "a/b/c" below this one
    Transform& root();

    // Bumped whenever the world pose may have changed; physics and drawing compare it.
    uint32_t version() const { return version_; }

private:
    friend class GameObject;
    friend class World;
    void mark_dirty();

    GameObject* owner_ = nullptr;
    Transform* parent_ = nullptr;
    // In the order they were attached, since set_parent appends. The pointers do not own: each
    // Transform is a member of its GameObject.
    std::vector<Transform*> children_;
    Vec3 local_pos_{};
    Quat local_rot_{};
    Vec3 local_scale_ = Vec3::one();
    // This and world_rot_ hold good only while dirty_ is false, so read them through
    // local_to_world() or rotation().
    mutable Mat4 world_;
    mutable Quat world_rot_{};
    // While this is set, everything below is dirty as well; mark_dirty relies on that to stop
    // early. It starts true so the first read fills the caches.
    mutable bool dirty_ = true;
    // Starts at 1, so a reader whose remembered version begins at 0 sees a new object as changed.
    uint32_t version_ = 1;
};

// Not copyable, because its Transform and components point back to it by address. The constructor
// is private, which leaves creation to World.
class GameObject {
public:
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    World& world() const { return *world_; }
    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    const std::string& name() const { return name_; }
    void set_name(std::string_view n) { name_ = n; }
    TagId tag() const { return tag_; }
    std::string_view tag_name() const;
    void set_tag(std::string_view tag);
    void set_tag(TagId t) { tag_ = t; }
    bool compare_tag(TagId t) const { return tag_ == t; }
    // Looks up the name and compares text; the TagId overload is a plain integer comparison and
    // suits code that runs every frame.
    bool compare_tag(std::string_view tag) const { return tag_name() == tag; }
    int layer() const { return layer_; }
    // Stored in eight bits, so only 0 to 255 survive the conversion.
    void set_layer(int l) { layer_ = uint8_t(l); }
    void set_layer(std::string_view layer_name);

    bool active_self() const { return active_self_; }
    bool active_in_hierarchy() const { return active_in_hierarchy_; }
    // Enable and disable steps run at once, for this object and everything below it.
    void set_active(bool on);
    bool is_template() const { return is_template_; }
    bool alive() const { return alive_; }
    uint32_t generation() const { return generation_; }
    // Which scene build index owns it; -1 for objects that survive scene loads.
    int scene() const { return scene_; }
    // "a/b/c" from the root, for logs, traces and dumps.
    std::string path() const;

    // [SECTION] Components.
    template <class T, class... Args>
    T& add_component(Args&&... args);
    template <class T>
    T* get_component() const;
    template <class T>
    T* get_component_in_children(bool include_inactive = false) const;
    template <class T>
    T* get_component_in_parent() const;
    template <class T>
    void get_components_in_children(std::vector<T*>& out, bool include_inactive = false) const;
    const std::vector<Component*>& components() const { return components_; }

private:
    friend class World;
    friend class Transform;
    GameObject() = default;
    void attach(Component* c, Component* (*clone)(const Component&), uint32_t hooks);

    World* world_ = nullptr;
    Transform transform_;
    std::string name_;
    std::vector<Component*> components_;
    // Ref stores this number and treats a different one as a sign that the object it knew is gone.
    uint32_t generation_ = 1;
    uint32_t slot_ = 0;
    int scene_ = 0;
    TagId tag_ = kUntagged;
    uint8_t layer_ = 0;
    // The object's own switch. active_in_hierarchy_ is the effective state, in which the parents
    // count too, so the two can differ.
    bool active_self_ = true;
    bool active_in_hierarchy_ = false;
    bool is_template_ = false;
    bool alive_ = false;
    bool pending_destroy_ = false;
    bool held_ = false;  // made inside a batch: creation steps wait for its end
};

// Which hooks T overrides: an inherited hook keeps Component's member-pointer type.
template <class T>
constexpr uint32_t hooks_of() {
    // Works at compile time from the type of &T::hook. A class overriding update and start gets 1
    // + 8 = 9; an override inherited from a class between T and Component counts too. The hooks
    // must be public in T and not overloaded, or the expression does not compile.
    uint32_t h = 0;
    if constexpr (!std::is_same_v<decltype(&T::update), void (Component::*)()>) h |= kHookUpdate;
    if constexpr (!std::is_same_v<decltype(&T::late_update), void (Component::*)()>)
        h |= kHookLateUpdate;
    if constexpr (!std::is_same_v<decltype(&T::fixed_update), void (Component::*)()>)
        h |= kHookFixedUpdate;
    if constexpr (!std::is_same_v<decltype(&T::start), void (Component::*)()>) h |= kHookStart;
    return h;
}

template <class T, class... Args>
T& GameObject::add_component(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    // No owner is set while T's constructor runs, so it must not call game_object() or
    // transform(). That has to wait for a lifecycle hook.
    T* c = new T(std::forward<Args>(args)...);
    // The lambda captures nothing, so it converts to a plain function pointer that remembers T. It
    // can later copy a component known only as Component, which is why T needs a copy constructor.
    attach(c, [](const Component& src) -> Component* { return new T(static_cast<const T&>(src)); },
           hooks_of<T>());
    return *c;
}

template <class T>
T* GameObject::get_component() const {
    // Goes in attachment order and returns the first match. The dynamic_cast also accepts classes
    // derived from T, so asking for a base type works.
    for (Component* c : components_)
        if (auto* t = dynamic_cast<T*>(c)) return t;
    return nullptr;
}

template <class T>
T* GameObject::get_component_in_children(bool include_inactive) const {
    // Templates are let through, so they can be searched without being active in the hierarchy.
    if (!include_inactive && !active_in_hierarchy_ && !is_template_) return nullptr;
    if (T* t = get_component<T>()) return t;
    // Depth first: one child's whole subtree is searched before the next child.
    for (Transform* ch : transform_.children_)
        if (include_inactive || ch->owner_->active_self_)
            if (T* t = ch->owner_->get_component_in_children<T>(include_inactive)) return t;
    return nullptr;
}

template <class T>
T* GameObject::get_component_in_parent() const {
    // Begins with this object itself, then climbs to the root. Active flags play no part.
    for (const Transform* t = &transform_; t; t = t->parent_)
        if (T* c = t->owner_->get_component<T>()) return c;
    return nullptr;
}

template <class T>
void GameObject::get_components_in_children(std::vector<T*>& out, bool include_inactive) const {
    // Looks at the own flag of this object and of those below, not at parents above. An object
    // that is off hides its whole subtree.
    if (!include_inactive && !active_self_) return;
    // Results are appended and out is not cleared, so several searches can gather into one list.
    // An object's own components come before its children's.
    for (Component* c : components_)
        if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
    for (Transform* ch : transform_.children_)
        ch->owner_->get_components_in_children<T>(out, include_inactive);
}

// Defined here because the body needs the complete GameObject type, which component.h only
// declares.
inline Transform& Component::transform() const { return owner_->transform(); }

// [SECTION] Ref: a checked handle to an object, its transform or one of its components.

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) { reset(p); }
    Ref(T& p) { reset(&p); }

    // Remembers the owner's generation at this moment. A component must already be attached, since
    // its owner is looked up through game_object().
    void reset(T* p = nullptr) {
        ptr_ = p;
        obj_ = p ? owner_of(p) : nullptr;
        gen_ = obj_ ? obj_->generation() : 0;
    }
    // A Ref taken at generation 4 gives null once the slot's generation is 5, although ptr_ itself
    // has not changed. The check reads obj_ even after the object has died, so it depends on slots
    // staying in memory.
    T* get() const { return (obj_ && obj_->generation() == gen_ && obj_->alive()) ? ptr_ : nullptr; }
    T* operator->() const {
        T* p = get();
        // With NDEBUG defined the assert disappears and a null pointer is returned, so test the
        // Ref first wherever it may be empty.
        assert(p && "a reference the scene must supply is missing");
        return p;
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return get() != nullptr; }
    // Compares what the handles resolve to now: two stale ones are equal, and a stale one equals
    // null.
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }

    // For RefVisitor: raw access to remap into a copy.
    T*& raw() { return ptr_; }
    // Has to follow a change made through raw(); until then the owner and generation still belong
    // to the old target.
    void rebind_owner() { reset(ptr_); }

private:
    static GameObject* owner_of(T* p) {
        if constexpr (std::is_same_v<T, GameObject>)
            return p;
        else
            return &p->game_object();
    }
    T* ptr_ = nullptr;
    GameObject* obj_ = nullptr;
    uint32_t gen_ = 0;
};

// Walks a component's references when it is copied, pointing them into the copy.
class RefVisitor {
public:
    virtual ~RefVisitor() = default;
    virtual GameObject* map(GameObject* o) = 0;
    virtual Component* map(Component* c) = 0;

    template <class T>
    void operator()(Ref<T>& r) {
        // Empty and stale references are left as they are, so map() is handed only live targets.
        T* p = r.get();
        if (!p) return;
        if constexpr (std::is_same_v<T, GameObject>) {
            r.reset(map(p));
        } else if constexpr (std::is_same_v<T, Transform>) {
            // Transform is not a Component, so it is mapped through its object. The result is
            // dereferenced at once, so map() must return an object here, not null.
            r.reset(&map(&p->game_object())->transform());
        } else {
            // The cast back is unchecked: map() must return a component of type T or null.
            r.reset(static_cast<T*>(map(static_cast<Component*>(p))));
        }
    }
    template <class T>
    void operator()(std::vector<Ref<T>>& v) {
        // Visits each element in place. With this and the array overload, visit_refs can pass a
        // single Ref, a vector or a fixed array in the same way.
        for (auto& r : v) (*this)(r);
    }
    template <class T, size_t N>
    void operator()(Ref<T> (&a)[N]) {
        for (auto& r : a) (*this)(r);
    }
};

}  // namespace qv
