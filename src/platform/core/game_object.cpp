// GameObject and Transform: poses, hierarchy, active flags, components.
#include "platform/core/game_object.h"

#include <algorithm>

#include "platform/core/world.h"

namespace qv {

// [SECTION] Transform

void Transform::mark_dirty() {
    // Children already dirty have dirty subtrees too, so the walk stops there.
    if (dirty_) {
        // The version still moves, so a reader that compares version() notices this change even if
        // nobody read the pose since the last one.
        ++version_;
        return;
    }
    dirty_ = true;
    ++version_;
    for (Transform* c : children_) c->mark_dirty();
}

void Transform::set_local_position(Vec3 p) {
    local_pos_ = p;
    mark_dirty();
}
void Transform::set_local_rotation(Quat q) {
    // Normalised on every write, so rounding from repeated small turns does not build up.
    local_rot_ = normalize(q);
    mark_dirty();
}
void Transform::set_local_scale(Vec3 s) {
    local_scale_ = s;
    mark_dirty();
}
void Transform::set_local_pose(Vec3 p, Quat q) {
    local_pos_ = p;
    local_rot_ = normalize(q);
    mark_dirty();
}

// Works out the world pose on demand, first refreshing any dirty ancestors through the recursive
// call. Being const does not make it read-only: it writes the caches, so two threads must not read
// poses at once.
const Mat4& Transform::local_to_world() const {
    if (dirty_) {
        Mat4 local = Mat4::trs(local_pos_, local_rot_, local_scale_);
        if (parent_) {
            world_ = parent_->local_to_world() * local;
            // The rotation is kept beside the matrix because a matrix that includes scale does not
            // give it back directly.
            world_rot_ = normalize(parent_->rotation() * local_rot_);
        } else {
            world_ = local;
            world_rot_ = local_rot_;
        }
        dirty_ = false;
    }
    return world_;
}

Vec3 Transform::position() const {
    const Mat4& m = local_to_world();
    return {m.m[12], m.m[13], m.m[14]};
}

Quat Transform::rotation() const {
    // Called for its side effect of refreshing world_rot_.
    local_to_world();
    return world_rot_;
}

// Multiplies the scales up the chain, so 2 under 3 gives 6. Rotations are ignored, which makes the
// result approximate when a turned child sits under an unevenly scaled parent.
Vec3 Transform::lossy_scale() const {
    Vec3 s = local_scale_;
    for (Transform* p = parent_; p; p = p->parent_) s = qv::scale(s, p->local_scale_);
    return s;
}

void Transform::set_position(Vec3 p) {
    // Brings the point into the parent's space: under an unrotated parent at x = 10 with scale 2,
    // world x = 14 becomes local x = 2.
    local_pos_ = parent_ ? parent_->local_to_world().inverse().transform_point(p) : p;
    mark_dirty();
}

void Transform::set_rotation(Quat q) {
    local_rot_ = normalize(parent_ ? parent_->rotation().inverse() * q : q);
    mark_dirty();
}

void Transform::set_pose(Vec3 p, Quat q) {
    set_position(p);
    set_rotation(q);
}

void Transform::look_at(Vec3 target, Vec3 up) {
    Vec3 d = target - position();
    // A target at practically the same position gives no direction, so the rotation stays as it
    // was.
    if (length(d) > 1e-6f) set_rotation(Quat::look_rotation(d, up));
}

int Transform::sibling_index() const {
    if (!parent_) return 0;
    auto& sib = parent_->children_;
    return int(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

void Transform::set_parent(Transform* p, bool keep_world) {
    if (p == parent_) return;
    for (Transform* a = p; a; a = a->parent_)
        if (a == this) return;  // would make a cycle
    // Read while the old parent is still linked; a refresh after the switch would use the new
    // chain.
    Vec3 wp = position();
    Quat wr = rotation();
    Vec3 ws = lossy_scale();
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::find(sib.begin(), sib.end(), this));
    }
    parent_ = p;
    if (p) p->children_.push_back(this);
    if (keep_world) {
        if (p) {
            local_pos_ = p->local_to_world().inverse().transform_point(wp);
            local_rot_ = normalize(p->rotation().inverse() * wr);
            Vec3 ps = p->lossy_scale();
            // Divides out the new parent's scale, so a world scale of 6 under 3 becomes 2. A zero
            // parent axis gives 0 instead of a division by zero.
            local_scale_ = {ps.x != 0 ? ws.x / ps.x : 0, ps.y != 0 ? ws.y / ps.y : 0,
                            ps.z != 0 ? ws.z / ps.z : 0};
        } else {
            local_pos_ = wp;
            local_rot_ = wr;
            local_scale_ = ws;
        }
    }
    // With the flag clear, mark_dirty cannot take its early exit and walks the whole subtree.
    dirty_ = false;
    mark_dirty();
    GameObject& o = *owner_;
    // Being active depends on the parents too, so a move can switch this object on or off.
    if (!o.is_template_ && o.alive_) o.world_->on_set_active(o);
}

// This object's own name is not part of the path, and an empty path returns this object. Among
// children with equal names the first one wins, with no return to try the others if the rest of
// the path fails.
Transform* Transform::find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : cur->children_)
            if (c->owner_->name() == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<Transform*>(cur);
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

// [SECTION] GameObject

std::string_view GameObject::tag_name() const { return world_->tag_name(tag_); }
void GameObject::set_tag(std::string_view tag) { tag_ = world_->tag_id(tag); }
void GameObject::set_layer(std::string_view layer_name) {
    layer_ = uint8_t(world_->layer_id(layer_name));
}

void GameObject::set_active(bool on) {
    if (active_self_ == on) return;
    active_self_ = on;
    // Templates and objects not alive only store the flag; no enable or disable steps run for
    // them.
    if (!is_template_ && alive_) world_->on_set_active(*this);
}

std::string GameObject::path() const {
    std::string p = name_;
    for (const Transform* t = transform_.parent_; t; t = t->parent_) p = t->owner_->name_ + "/" + p;
    return p;
}

void GameObject::attach(Component* c, Component* (*clone)(const Component&), uint32_t hooks) {
    c->owner_ = this;
    c->internal_.clone = clone;
    c->internal_.hooks = hooks;
    components_.push_back(c);
    // The world is told last, so whatever it runs here can already use game_object() and find the
    // component in the list.
    world_->on_attach(*this, *c);
}

void Component::set_enabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    // A component not attached yet has no owner and just keeps the flag.
    if (owner_ && owner_->alive() && !owner_->is_template()) owner_->world().on_set_enabled(*this);
}

}  // namespace qv
