// The hazards as scene objects: what a land template carries (crossing animals in their
// pens, the train, roadside trees, knock-over props, biome zones, road works) and the
// run's helicopter. Builds objects; the behaviours live in hazards/.
#pragma once

#include "platform/core/engine.h"

namespace qv {

class FollowCam;
class FxManager;
class SoundSet;
struct LandLayout;
struct PropSpot;
struct WorldAssets;

// Everything of the hazards on one land template (its root already made).
void add_land_hazards(World& w, GameObject& root, const LandLayout& L, const WorldAssets& a,
                      const SoundSet* sounds);
// A knock-over prop at `spot` below `parent`: its body, knock sound and dust.
GameObject& build_prop(World& w, GameObject& parent, const WorldAssets& a, const PropSpot& spot,
                       const SoundSet* sounds);
// The hidden helicopter with its rotor, glass and rocket, handed to the effects hub and
// the camera rig (its see-through material and body renderer).
GameObject& add_helicopter_to_run_scene(World& w, FxManager& fx, FollowCam& rig, const SoundSet& sounds);

// Scene glue for props that no crossing's traffic manager puts back: at every enabling
// they stand again where the template put them, at rest.
class PropRestorer : public Behaviour {
public:
    std::vector<Ref<GameObject>> props;
    void start() override;
    void on_enable() override;
    void visit_refs(RefVisitor& v) override { v(props); }

private:
    std::vector<Vec3> pos_;
    std::vector<Quat> rot_;
    bool recorded_ = false;
};

// Scene glue for a mortar: while its land is in play, every `interval` seconds it puts
// its bomb back in the barrel and switches it on again, which launches it.
class BombMortar : public Behaviour {
public:
    Ref<GameObject> bomb;
    float interval = 2.6f;
    void start() override;
    void on_enable() override;
    void on_disable() override;
    void visit_refs(RefVisitor& v) override { v(bomb); }
    void Reload();

private:
    Vec3 muzzle_{};
    bool recorded_ = false;
};

}  // namespace qv
