// PhysicsObject: a loose prop that answers a knock with its sound, a puff of dust at the
// contact and, when the player's car hit it, a small random extra push.
// Rotate: turns its object about the vertical axis at 100 degrees per second, holding
// the tilt it had at its first frame whatever else turns it.
#pragma once

#include "platform/audio/audio_clip.h"
#include "platform/core/engine.h"

namespace qv {

class AudioSource;
class Rigidbody;

class PhysicsObject : public Behaviour {
public:
    const AudioClip* hit = nullptr;  // none: silent

    void awake() override;
    void start() override;
    void on_collision_enter(const Collision& c) override;
    void visit_refs(RefVisitor& v) override;

private:
    Ref<AudioSource> aud;
    Ref<Rigidbody> rig;
    TagId player_tag_ = kUntagged;
};

class Rotate : public Behaviour {
public:
    void start() override;
    void update() override;

private:
    Vec3 angle{};
};

}  // namespace qv
