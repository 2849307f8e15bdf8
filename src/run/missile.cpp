// Missile and MissileRack.
#include "run/missile.h"

#include "platform/physics/rigidbody.h"
#include "world/my_pool_new.h"

namespace qv {

void Missile::on_enable() {
    if (life > 0) scheduler().invoke(this, &Missile::Expire, "Expire", life);
}

void Missile::on_disable() { scheduler().cancel_invoke(*this, "Expire"); }

void Missile::Expire() { game_object().set_active(false); }

void MissileRack::fill(const GameObject& tmpl, int count) {
    tmpl_ = &tmpl;
    copies_.reserve(copies_.size() + size_t(count));
    for (int i = 0; i < count; ++i) copies_.emplace_back(&pool::make_pooled_copy(tmpl));
}

GameObject* MissileRack::take(bool reuse_oldest) {
    if (copies_.empty() && !tmpl_) return nullptr;
    // Round the rack from the last one handed out: the free copy found first is also the
    // one that has been back longest.
    const size_t n = copies_.size();
    for (size_t k = 0; k < n; ++k) {
        size_t i = (next_ + k) % n;
        GameObject* o = copies_[i].get();
        if (o && !o->active_in_hierarchy()) {
            next_ = (i + 1) % n;
            return o;
        }
    }
    if (reuse_oldest && n > 0) {
        for (size_t k = 0; k < n; ++k) {
            size_t i = (next_ + k) % n;
            if (GameObject* o = copies_[i].get()) {
                next_ = (i + 1) % n;
                return o;
            }
        }
    }
    // Overflow (or copies destroyed by someone else): one more, kept for later.
    if (!tmpl_) return nullptr;
    GameObject& grown = pool::make_pooled_copy(*tmpl_);
    copies_.emplace_back(&grown);
    return &grown;
}

GameObject& launch_missile(GameObject& m, Vec3 pos, Quat rot, Vec3 impulse, float life) {
    // Switched off first: a reused copy starts a fresh life and drops its old flight.
    m.set_active(false);
    if (Missile* mi = m.get_component<Missile>()) mi->life = life;
    Transform& t = m.transform();
    t.set_parent(nullptr);
    t.set_position(pos);
    t.set_rotation(rot);
    m.set_active(true);
    if (Rigidbody* rb = m.get_component<Rigidbody>()) {
        rb->set_velocity({});
        rb->set_angular_velocity({});
        rb->add_force(impulse, ForceMode::kImpulse);
    }
    return m;
}

}  // namespace qv
