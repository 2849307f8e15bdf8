// The hazards in the assembled run, headless: what the lands carry, animals crossing and
// trains running while the car drives, and the helicopter called as the third character
// run over calls it, firing at the car until the car's death stops it.
#include <set>

#include "hazards/animal_control.h"
#include "hazards/biome_fx.h"
#include "hazards/helicopter.h"
#include "hazards/physics_object.h"
#include "hazards/train_control.h"
#include "platform/anim/animator.h"
#include "platform/audio/audio_source.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/mesh_renderer.h"
#include "run_test_fixture.h"
#include "world/my_pool_new.h"
#include "world/npc_spawner.h"

namespace qv {
namespace {

class RunHazards : public test::RunTest {
protected:
    std::vector<GameObject*> lands() {
        std::vector<GameObject*> out;
        MyPoolNew* p = MyPoolNew::poolNew;
        for (auto list : {p->pooled_lands_big(), p->pooled_lands_mid(), p->pooled_lands_small()})
            for (const auto& r : list) out.push_back(r.get());
        return out;
    }
    template <class T>
    static std::vector<T*> all(GameObject& root) {
        std::vector<T*> out;
        root.get_components_in_children<T>(out, true);
        return out;
    }
};

TEST_F(RunHazards, LandsCarryAnimalsTrainsPropsTreesAndBiomes) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    std::set<std::string> kinds, land_names;
    int trains = 0, props = 0, trees = 0, biomes = 0, spawners = 0;
    for (GameObject* land : lands()) {
        land_names.insert(land->name());
        for (NPCSpawner* s : all<NPCSpawner>(*land)) {
            ++spawners;
            ASSERT_FALSE(s->npcs.empty());
            for (auto& m : s->npcs) {
                AnimalControl* a = m->get_component<AnimalControl>();
                ASSERT_NE(a, nullptr) << m->name();
                kinds.insert(m->name());
                // The renderer on the animal's own object is how it learns it was seen.
                EXPECT_NE(m->get_component<MeshRenderer>(), nullptr) << m->name();
                Animator* anim = m->get_component<Animator>();
                ASSERT_NE(anim, nullptr);
                EXPECT_GE(anim->controller()->trigger_index("Move"), 0);
                EXPECT_GE(anim->controller()->trigger_index("Dead"), 0);
                EXPECT_TRUE(anim->apply_root_motion) << "the step carries it";
                ASSERT_NE(a->body.get(), nullptr);
                Collider* c = m->get_component<Collider>();
                ASSERT_NE(c, nullptr);
                EXPECT_TRUE(c->is_trigger());
            }
        }
        for (TrainControl* t : all<TrainControl>(*land)) {
            ++trains;
            ASSERT_EQ(t->rigs.size(), size_t(TrainControl::kWagons));
            for (auto& rb : t->rigs) {
                EXPECT_TRUE(rb->game_object().compare_tag("Train"));
                EXPECT_NE(rb->game_object().get_component<Dabba>(), nullptr);
            }
            EXPECT_NE(t->light.get(), nullptr);
            EXPECT_NE(t->aud.get(), nullptr);
            EXPECT_NE(t->aud->clip(), nullptr);
        }
        for (Collider* c : all<Collider>(*land)) {
            GameObject& o = c->game_object();
            if (o.compare_tag("Tree")) trees += c->is_trigger();
            if (o.compare_tag("Biome")) biomes += o.get_component<BiomeFx>() != nullptr;
        }
    }
    // Props of lands with a crossing, which its traffic manager puts back.
    for (const Ref<GameObject>& r : MyPoolNew::poolNew->physicsObjects) {
        GameObject* o = r.get();
        PhysicsObject* po = o->get_component<PhysicsObject>();
        if (!po) continue;  // the list holds the pickups too
        EXPECT_NE(po->hit, nullptr);
        EXPECT_NE(o->get_component<Rigidbody>(), nullptr);
        ++props;
    }
    EXPECT_GE(kinds.size(), 6u) << "at least six kinds cross";
    EXPECT_GT(spawners, 0);
    EXPECT_GT(trains, 0);
    EXPECT_GT(props, 0);
    EXPECT_GT(trees, 0);
    EXPECT_GT(biomes, 1) << "sand and mud";

    // The helicopter waits hidden, wired to the effects hub and the camera rig.
    FxManager& fx = *FxManager::fxMan;
    ASSERT_NE(fx.helicopter.get(), nullptr);
    EXPECT_FALSE(fx.helicopter->active_self());
    Helicopter* h = fx.helicopter->get_component<Helicopter>();
    ASSERT_NE(h, nullptr);
    EXPECT_NE(h->wings.get(), nullptr);
    EXPECT_NE(h->bomb.get(), nullptr);
    ASSERT_NE(rig().heliRend.get(), nullptr);
    EXPECT_EQ(rig().heliRend->game_object().name(), "HeliBody");
    EXPECT_NE(rig().glassMat, rig().mainMat);
    EXPECT_TRUE(rig().glassMat);
    EXPECT_TRUE(fx.mainTex);
}

TEST_F(RunHazards, DrivingOnAnimalsCrossAndTrainsRun) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    immortal();  // through traffic and trains: this is about what the road shows
    key(Key::kUp, true);
    run_for(45);
    key(Key::kUp, false);
    EXPECT_FALSE(trace_lines({"\"ev\":\"npc\"", "\"what\":\"cross\""}).empty());
    EXPECT_FALSE(trace_lines({"\"ev\":\"train\"", "\"what\":\"run\""}).empty());
    EXPECT_FALSE(trace_lines({"\"ev\":\"train\"", "\"what\":\"reset\""}).empty());
    EXPECT_FALSE(trace_lines({"\"ev\":\"sound\"", "\"clip\":\"knock\""}).empty()) << "a prop was knocked";
}

TEST_F(RunHazards, ThirdCharacterBringsTheHelicopterThatFiresUntilStopped) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    immortal();
    key(Key::kUp, true);
    run_for(1);
    FxManager& fx = *FxManager::fxMan;
    GameObject& heli = *fx.helicopter;
    // Three of the animals out on the road ahead step into the car's way, one by one.
    std::vector<AnimalControl*> ahead;
    for (GameObject* land : lands())
        for (AnimalControl* a : all<AnimalControl>(*land))
            if (a->game_object().active_in_hierarchy() && a->is_alive()) ahead.push_back(a);
    ASSERT_GE(ahead.size(), 3u);
    Vec3 at;
    for (int k = 0; k < 3; ++k) {
        EXPECT_FALSE(heli.active_self()) << "not before the third";
        at = car_pos();
        ahead[size_t(k)]->transform().set_position(at + Vec3{0, 0, 2.5f});
        run_for(0.5);
        EXPECT_FALSE(ahead[size_t(k)]->is_alive());
        EXPECT_EQ(trace_lines({"\"ev\":\"star\""}).size(), size_t(k + 1));
    }
    ASSERT_TRUE(heli.active_self());
    ASSERT_TRUE(rig().heliCam->active_in_hierarchy()) << "its camera comes with it";
    EXPECT_EQ(trace_lines({"\"ev\":\"helicopter\"", "\"what\":\"arrive\""}).size(), 1u);

    run_for(10);
    // On station above and ahead of the car (trailing its goal by the blend's lag at
    // the car's speed), its rockets fired every 3 s.
    Vec3 before = car_pos();
    frame();
    float speed = distance(car_pos(), before) * 60;
    Vec3 goal = car_pos() + Vec3{0, 4.5f, 4};
    EXPECT_GT(speed, 5);
    EXPECT_NEAR(distance(heli.transform().position(), goal), speed / 2, 1.0f);
    EXPECT_GE(trace_lines({"\"ev\":\"helicopter\"", "\"what\":\"rocket\""}).size(), 3u);
    EXPECT_FALSE(trace_lines({"\"ev\":\"sound\"", "\"clip\":\"bomb\""}).empty()) << "a rocket blew up";
    Vec3 cam = rig().heliCam->transform().position();
    EXPECT_LT(distance(cam, heli.transform().position() + Vec3{2, 4, -3}), 2.0f) << "the camera rides along";

    fx.StopShooting();  // as the car's death does
    size_t rockets = trace_lines({"\"ev\":\"helicopter\"", "\"what\":\"rocket\""}).size();
    run_for(7);
    EXPECT_EQ(trace_lines({"\"ev\":\"helicopter\"", "\"what\":\"rocket\""}).size(), rockets);
    EXPECT_EQ(trace_lines({"\"ev\":\"helicopter\"", "\"what\":\"leave\""}).size(), 1u);
    key(Key::kUp, false);
}

TEST_F(RunHazards, HelicopterTurnsToGlassOnlyWhileItHidesTheCarFromItsCamera) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    immortal();
    FxManager& fx = *FxManager::fxMan;
    GameObject& heli = *fx.helicopter;
    fx.ActivateHelicopter(car_pos());
    heli.get_component<Helicopter>()->speed = 0;  // it stays where the test puts it
    run_for(1);
    MeshRenderer& body = *rig().heliRend;
    Transform& cam = rig().heliCam->transform();
    Vec3 car_body = car().transform().child(0).position();
    // Right between the camera and the car: the ray meets the body first.
    heli.transform().set_position(blend(cam.position(), car_body, 0.5f));
    frame();
    EXPECT_EQ(body.material(), rig().glassMat);
    // Well off the line: the ray meets the car.
    heli.transform().set_position(car_body + Vec3{25, 8, 0});
    frame();
    EXPECT_EQ(body.material(), rig().mainMat);
}

}  // namespace
}  // namespace qv
