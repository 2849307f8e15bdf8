// AnimalControl: one crossing animal or pedestrian, a model its land's NPCSpawner shows.
// Once a camera has seen it, it steps (its "Move" animation carries it) every half to one
// and a half seconds, turning back from anything solid ahead; the car's body kills it.
// It hides itself once the player is more than 10 units past it; it never moves by code
// except its turns and the shifts of its enable step.
#pragma once

#include "platform/audio/audio_clip.h"
#include "platform/core/engine.h"

namespace qv {

class Animator;
class AudioSource;

class AnimalControl : public Behaviour {
public:
    float stepDelay = 2;
    Ref<GameObject> body;
    const AudioClip* voice = nullptr;

    void awake() override;
    void start() override;
    void on_enable() override;
    void on_disable() override;
    void on_become_visible() override;
    void on_trigger_enter(Collider& other) override;
    void visit_refs(RefVisitor& v) override;

    void Walk();
    bool IsAnythingAhead();
    void Die();
    void CheckDist();
    void Sleep();

    bool is_alive() const { return IsAlive; }
    bool in_view() const { return InView; }
    Vec3 recorded_local_pos() const { return localPos; }
    // The looping people voice given at the first frame, if any.
    AudioSource* people_voice() const { return voice_source_.get(); }

private:
    void trace_event(const char* what) const;

    Vec3 localPos{};
    Vec3 localRot{};
    bool IsAlive = true;
    bool InView = false;
    Ref<Animator> anim;
    Ref<GameObject> player;
    Ref<AudioSource> voice_source_;
    bool crossing_traced_ = false;
    int move_id_ = -1, dead_id_ = -1;
    TagId npc_tag_ = kUntagged, car_body_tag_ = kUntagged, coin_tag_ = kUntagged;
};

}  // namespace qv
