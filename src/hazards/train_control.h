// TrainControl: a rail land's train of six wagons. Runs straight ahead at a constant
// speed and every five to seven seconds jumps back to its start with every wagon coupled
// again; rings the crossing bell and plays its sound when the car is near at the restart.
// Dabba: one wagon; a missile blows it off the train until the next restart.
#pragma once

#include <array>
#include <vector>

#include "platform/core/engine.h"

namespace qv {

class AudioSource;
class Rigidbody;

class TrainControl : public Behaviour {
public:
    static constexpr int kWagons = 6;

    float speed = 30;
    Vec3 iniPos{};
    Ref<GameObject> light;
    std::vector<Ref<Rigidbody>> rigs;  // front to back; exactly six
    std::array<Vec3, kWagons> positions{};
    Ref<AudioSource> aud;
    float lightZ = 0.15f;

    void start() override;
    void on_enable() override;
    void on_disable() override;
    void update() override;
    void visit_refs(RefVisitor& v) override;

    void RunTrain();
    void MoveLight();
    void ResetTrain();
    void ResetDabba();
    void RingBell();

    GameObject* wagon(int k) const { return dabbas[size_t(k)].get(); }

private:
    // `near`: -1 leaves the field out.
    void trace_event(const char* what, int near = -1) const;
    // The car the run camera follows, whose position the restart compares with.
    const GameObject* followed_car() const;
    std::array<Ref<GameObject>, kWagons> dabbas{};
    bool run_traced_ = false;
};

class Dabba : public Behaviour {
public:
    void awake() override;
    void on_collision_enter(const Collision& c) override;
    void visit_refs(RefVisitor& v) override { v(rig_); }

private:
    TagId missile_tag_ = kUntagged;
    Ref<Rigidbody> rig_;
};

}  // namespace qv
