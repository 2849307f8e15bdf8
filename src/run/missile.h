// Missile: a pooled copy of the car's missile template. Going back to the rack means being
// switched off; a copy with a life returns by itself that many seconds after launch.
#pragma once

#include <vector>

#include "platform/core/engine.h"

namespace qv {

class Missile : public Behaviour {
public:
    float life = 0;  // seconds of game time in flight; 0: flies until its copy is reused

    void on_enable() override;
    void on_disable() override;
    void Expire();
};

// The car's missile copies, made while the run loads and reused: a volley or a bomb every
// two seconds must not make and free scene objects in steady play.
class MissileRack {
public:
    // Makes `count` switched-off copies of `tmpl` (which must carry a Missile).
    void fill(const GameObject& tmpl, int count);
    // A free copy, else (`reuse_oldest`) the one launched longest ago, else a new copy.
    GameObject* take(bool reuse_oldest);
    size_t size() const { return copies_.size(); }
    GameObject* at(size_t i) const { return copies_[i].get(); }
    void visit(RefVisitor& v) { v(copies_); }

private:
    std::vector<Ref<GameObject>> copies_;
    const GameObject* tmpl_ = nullptr;
    size_t next_ = 0;
};

// Puts a missile copy at `pos` turned by `rot`, switches it on at rest and pushes it off
// with `impulse`; returns it. Its life restarts.
GameObject& launch_missile(GameObject& m, Vec3 pos, Quat rot, Vec3 impulse, float life);

}  // namespace qv
