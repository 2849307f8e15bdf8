// Crossing animals on real Bullet: no step before a camera has seen one, the line test
// ahead, one death and one cry, the shift rule of the zero local position, the odds of
// the looping people voice, and hiding once the player is past.
#include <algorithm>
#include <cmath>

#include "hazards/animal_control.h"
#include "hazard_test_fixture.h"
#include "platform/backend/null/null_render_device.h"
#include "platform/render/camera.h"
#include "platform/render/mesh_kit.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/render_system.h"
#include "world/npc_spawner.h"

namespace qv {
namespace {

// Idle, a one-second step that carries the animal 1 unit forward, and a death pose.
ControllerPtr step_controller() {
    ClipPtr idle = AnimationClip("Idle").loop().build();
    // The empty path animates the animal's own root, so with root motion on, the clip's 1 unit
    // along z becomes travel along its forward direction.
    ClipPtr move = AnimationClip("Move").position("", {{0, {0, 0, 0}}, {1, {0, 0, 1}}}).build();
    // Flattens the child named "Body" to a fifth of its height in 0.2 seconds. The root's scale is
    // untouched.
    ClipPtr dead = AnimationClip("Dead").scale("Body", {{0, {1, 1, 1}}, {0.2f, {1, 0.2f, 1}}}).build();
    // Move falls back to Idle when its clip ends, so one trigger gives one step. Dead can be
    // entered from any state and has no transition out, which keeps a dead animal down.
    return AnimatorController()
        .state("Idle", idle)
        .state("Move", move)
        .state("Dead", dead)
        .on("Idle", "Move", "Move")
        .after("Move", "Idle")
        .any("Dead", "Dead", false)
        .build();
}

// Builds animals and a car body by hand. Tests stand in for the camera by calling
// on_become_visible() themselves, except the one that runs a real RenderSystem.
class Animals : public test::HazardTest {
protected:
    // An animal standing at `local` under a land-like parent at `land`, facing +x.
    AnimalControl& make_animal(Vec3 local, const AudioClip* voice = nullptr, Vec3 land = {0, 0, 0}) {
        GameObject& parent = w.create("Spawner");
        parent.transform().set_position(land);
        // body and voice are assigned after the component is added, so the whole build is wrapped
        // in a batch that closes once the animal is complete.
        w.begin_batch();
        GameObject& a = w.create("Cow", &parent.transform());
        // A yaw of 90 degrees turns local +z to +x, so steps show up in x and z stays put.
        a.transform().set_local_pose(local, Quat::euler(0, 90, 0));
        w.create("Body", &a.transform());
        Animator& anim = a.add_component<Animator>(step_controller());
        // Without root motion the Move clip would not carry the animal along from step to step.
        anim.apply_root_motion = true;
        BoxCollider& c = a.add_component<BoxCollider>();
        c.set_size({0.6f, 1, 1});
        // Half the height of 1, so the box stands on the animal's origin and heights can be
        // measured from the feet.
        c.set_center({0, 0.5f, 0});
        // A trigger reports the car's body without blocking it, so the car can pass through.
        c.set_is_trigger(true);
        AnimalControl& ac = a.add_component<AnimalControl>();
        ac.body = &a.transform().child(0).game_object();
        ac.voice = voice;
        w.end_batch();
        return ac;
    }
    // The car's body: a kinematic box the test moves by hand.
    GameObject& car_body(Vec3 pos) {
        GameObject& o = w.create("Body");
        o.set_tag("CarBody");
        o.transform().set_position(pos);
        // The animal has no rigidbody, so the car brings the one for this meeting. Kinematic means
        // it goes exactly where the test puts it and does not fall.
        o.add_component<Rigidbody>().set_is_kinematic(true);
        o.add_component<BoxCollider>().set_size({1.6f, 1.2f, 3});
        return o;
    }
    static float yaw(const AnimalControl& a) { return a.transform().euler_angles().y; }
};

TEST_F(Animals, UnseenAnimalNeverStepsAndASeenOneStepsOnItsDelay) {
    AnimalControl& a = make_animal({2, 0, 5});
    // The first frame shifts an animal sideways by a random whole number, so the start position is
    // read after it.
    run(0.05f);
    Vec3 start = a.transform().position();
    // Six seconds is four times the longest step delay of 1.5, so an animal that could step would
    // have done so.
    run(6);
    EXPECT_EQ(a.transform().position(), start) << "no camera has seen it";
    EXPECT_TRUE(lines("trigger", {"\"name\":\"Move\""}).empty());
    EXPECT_TRUE(lines("npc").empty());

    a.on_become_visible();
    EXPECT_GE(a.stepDelay, 0.5f);
    EXPECT_LE(a.stepDelay, 1.5f);
    run(4);
    // A single step covers 1 unit, so passing 1.5 proves that the steps repeat.
    EXPECT_GT(a.transform().position().x - start.x, 1.5f) << "steps along its own forward (+x)";
    EXPECT_NEAR(a.transform().position().z, start.z, 1e-3f);
    EXPECT_EQ(lines("npc", {"\"what\":\"cross\"", "\"kind\":\"Cow\""}).size(), 1u) << "one line a crossing";
}

TEST_F(Animals, TheRenderersCullingTellsWhichAnimalsHaveBeenSeen) {
    RenderSystem render(std::make_unique<NullRenderDevice>(320, 180));
    // The render system is local to this test, so it must be taken out of the engine before the
    // test returns.
    engine.add_module(&render);
    MeshHandle shape = render.device().create_mesh(make_box({0.6f, 1, 1}));
    GameObject& eye = w.create("Cam");
    eye.set_tag("MainCamera");
    eye.transform().set_position({0, 1, 0});
    eye.add_component<Camera>();  // looks along +z
    AnimalControl& front = make_animal({0, 0, 12});
    // At z = -8 the animal is behind the camera but not more than 10 past the player, so its own
    // hiding rule does not interfere with the culling check.
    AnimalControl& behind = make_animal({0, 0, -8});  // less than 10 behind: it stays out
    for (AnimalControl* a : {&front, &behind}) a->game_object().add_component<MeshRenderer>(shape, MaterialHandle{});
    run(0.05f);
    Vec3 behind_at = behind.transform().position();
    run(4);
    EXPECT_TRUE(front.in_view());
    EXPECT_FALSE(behind.in_view());
    EXPECT_EQ(behind.transform().position(), behind_at);
    // Turned round, the camera sees the other one, which then sets off.
    eye.transform().set_rotation(Quat::euler(0, 180, 0));
    run(4);
    EXPECT_TRUE(behind.in_view());
    EXPECT_GT(distance(behind.transform().position(), behind_at), 1);
    // Laid again: unseen until a camera sees it anew.
    eye.transform().set_rotation(Quat{});
    // Switching the object off and on clears the seen flag. The camera has been turned back to +z
    // first, or it would set the flag again at once.
    behind.game_object().set_active(false);
    behind.game_object().set_active(true);
    run(2);
    EXPECT_FALSE(behind.in_view());
    // Everything that draws is destroyed, and a frame run to let that take effect, before the
    // render system leaves the engine.
    w.destroy(eye);
    w.destroy(front.game_object());
    w.destroy(behind.game_object());
    frame();
    engine.remove_module(&render);
}

TEST_F(Animals, LineTestTurnsBackOnlyForSolidUntaggedThingsOnTheDefaultLayer) {
    struct Case {
        const char* what;
        const char* tag;
        int layer;
        // The blocker is 0.2 high, so a centre at 0.4 spans 0.3 to 0.5 and meets the line, while a
        // centre at 0.1 ends at 0.2 and stays below it.
        float height;  // of the blocker's centre above the feet
        bool turns;
    } cases[] = {
        {"a wall", nullptr, 0, 0.4f, true},
        {"another animal", "NPC", 0, 0.4f, false},
        {"a coin", "Coin", 0, 0.4f, false},
        {"a wall on another layer", nullptr, 9, 0.4f, false},
        {"a low kerb under the line", nullptr, 0, 0.1f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnimalControl& a = make_animal({0, 0, 0});
        run(0.05f);
        // 1.2 units ahead (+x), thin along the line: on the segment, which is 1.5 long.
        Vec3 p = a.transform().position();
        // 0.2 thick along x, the box reaches from 1.1 to 1.3 ahead, inside the 1.5 of the line.
        // Its 2 units in z make it wide across the path.
        GameObject& b = block(p + Vec3{1.2f, c.height, 0}, {0.2f, 0.2f, 2}, c.tag);
        b.set_layer(c.layer);
        // No frame runs between placing the block and asking, so the physics world has to be told
        // of the new positions by hand.
        physics.sync_transforms();
        EXPECT_EQ(a.IsAnythingAhead(), c.turns);
        float before = yaw(a);
        a.on_become_visible();
        a.Walk();
        // remainder() folds the difference into -180 to 180, so a turn from 90 to 270 and one from
        // 90 to -90 both read as 180.
        float turned = std::fabs(std::remainder(yaw(a) - before, 360.0f));
        EXPECT_NEAR(turned, c.turns ? 180.0f : 0.0f, 0.01f);
        w.destroy(a.game_object());
        w.destroy(b);
        frame();
    }
}

TEST_F(Animals, CarBodyKillsOnceWithOneCry) {
    struct Case {
        // With no voice of its own the animal cries with the effects hub's "ouch"; with one, that
        // clip is heard instead.
        const AudioClip* voice;
        const char* cry;
    } cases[] = {{nullptr, "ouch"}, {&boom, "boom"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cry);
        // The trace covers the whole test, so each case counts only what was added since this
        // point.
        int cries_before = sounds(c.cry);
        int deaths_before = int(lines("npc", {"\"what\":\"dead\""}).size());
        AnimalControl& a = make_animal({0, 0, 30}, c.voice);
        // Marked as seen so that it would walk if it lived. Otherwise lying still at the end would
        // prove nothing.
        a.on_become_visible();
        GameObject& body = car_body({0, 0.6f, 20});
        run(0.1f);
        // Through it, back out, and through it again.
        for (float z : {30.0f, 20.0f, 30.0f, 20.0f}) {
            // x is read afresh each time, because the first-frame shift and any steps have moved
            // the animal sideways.
            body.transform().set_position({a.transform().position().x, 0.6f, z});
            run(0.1f);
        }
        EXPECT_FALSE(a.is_alive());
        EXPECT_EQ(sounds(c.cry) - cries_before, 1);
        EXPECT_EQ(int(lines("npc", {"\"what\":\"dead\""}).size()) - deaths_before, 1);
        Animator& anim = *a.game_object().get_component<Animator>();
        EXPECT_EQ(anim.current_state(), "Dead");
        // No more steps: the dead lie still.
        Vec3 p = a.transform().position();
        // Twice the longest step delay, long enough for a step that was still pending to show.
        run(3);
        EXPECT_EQ(a.transform().position(), p);
        w.destroy(body);
        w.destroy(a.game_object());
        frame();
    }
}

TEST_F(Animals, EnablingShiftsAgainUnlessTheRecordedPlaceIsTheOrigin) {
    AnimalControl& moved = make_animal({1, 0, 4});
    // Its recorded place is the origin, which the code treats as no record, so later enablings
    // neither restore nor shift it.
    AnimalControl& zero = make_animal({0, 0, 0});
    run(0.05f);
    // The first frame shifts both by one of 3..-2 along the parent's x.
    for (AnimalControl* a : {&moved, &zero}) {
        // The record keeps the place before the shift, so the difference is the shift itself:
        // recorded 1 and now -1 means k = 2.
        float k = a->recorded_local_pos().x - a->transform().local_position().x;
        EXPECT_EQ(k, std::round(k));
        EXPECT_GE(k, -3);
        EXPECT_LE(k, 2);
    }
    EXPECT_EQ(zero.recorded_local_pos(), Vec3{});

    // Walked off and turned; then the land is laid again.
    std::vector<float> xs;
    // Forty rounds give each of the six possible shifts ample chance to turn up.
    for (int i = 0; i < 40; ++i) {
        for (AnimalControl* a : {&moved, &zero}) {
            a->transform().set_local_pose({5, 0, 9}, Quat::euler(0, 30, 0));
            a->game_object().set_active(false);
            a->game_object().set_active(true);
        }
        EXPECT_EQ(zero.transform().local_position(), (Vec3{5, 0, 9})) << "not put back, not shifted";
        Vec3 m = moved.transform().local_position();
        // z and yaw come back exactly as recorded; x alone takes a new shift.
        EXPECT_EQ(m.z, 4);
        EXPECT_NEAR(moved.transform().local_euler_angles().y, 90, 1e-3f);
        xs.push_back(m.x);
        EXPECT_EQ(moved.body->transform().local_scale(), Vec3::one());
    }
    std::sort(xs.begin(), xs.end());
    // unique() removes only neighbouring duplicates, so the values are sorted first.
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    // From the recorded x of 1, k = -3 gives 4 and k = 2 gives -1. Every place is measured from
    // the record, so shifts do not add up over the rounds.
    EXPECT_EQ(xs, (std::vector<float>{-1, 0, 1, 2, 3, 4})) << "1 - k for k in [-3, 3)";
}

TEST_F(Animals, OneInFiveWithoutAVoiceSpeaksAndOnlyTheFirstTwoVoices) {
    // At odds of one in five the standard deviation is sqrt(1000 x 0.2 x 0.8), about 12.6, so four
    // of them make the 50 allowed on either side of 200.
    constexpr int kN = 1000;
    std::vector<AnimalControl*> silent, own;
    for (int i = 0; i < kN; ++i) silent.push_back(&make_animal({0, 0, 0}));
    for (int i = 0; i < 50; ++i) own.push_back(&make_animal({0, 0, 0}, &boom));
    frame();
    int speaking = 0;
    for (AnimalControl* a : silent) {
        AudioSource* v = a->people_voice();
        // Every animal without its own voice gets a source and a clip, including the four in five
        // that stay silent; the draw decides only whether it plays.
        ASSERT_NE(v, nullptr);
        EXPECT_TRUE(v->clip() == &voice1 || v->clip() == &voice2) << "never the third";
        EXPECT_TRUE(v->loop());
        EXPECT_EQ(v->spatial_blend(), 1);
        speaking += v->is_playing();
    }
    // 200 expected; 4 standard deviations either side.
    EXPECT_GT(speaking, 150);
    EXPECT_LT(speaking, 250);
    for (AnimalControl* a : own) {
        EXPECT_EQ(a->people_voice(), nullptr);
        EXPECT_EQ(a->game_object().get_component<AudioSource>(), nullptr);
    }
    // A source the scene put ready on the animal is the one its voice plays on.
    w.begin_batch();
    // The outer batch is still open when make_animal closes its own, so the source is in place
    // before the animal starts.
    AnimalControl& ready = make_animal({0, 0, 0});
    AudioSource& src = ready.game_object().add_component<AudioSource>();
    w.end_batch();
    frame();
    EXPECT_EQ(ready.people_voice(), &src);
    std::vector<AudioSource*> sources;
    ready.game_object().get_components_in_children<AudioSource>(sources, true);
    // A count of one shows that the animal did not add a second source beside the ready one.
    EXPECT_EQ(sources.size(), 1u);
}

TEST_F(Animals, HidesOnlyOnceThePlayerIsMoreThanTenPast) {
    // The parent puts the animal at z = 40, so a player at 50 is exactly 10 past and the limit
    // itself must not hide it.
    AnimalControl& a = make_animal({0, 0, 0}, nullptr, {0, 0, 40});
    move_player_z(50);  // exactly 10 past
    run(7);
    EXPECT_TRUE(a.game_object().active_self());
    move_player_z(50.5f);
    // The player's position is not necessarily looked at every frame, so the hiding is given just
    // over a second.
    run(1.1f);
    EXPECT_FALSE(a.game_object().active_self());
}

// [SECTION] NPCSpawner

class Spawners : public test::HazardTest {
protected:
    // Builds a spawner with `models` hidden children. It is itself switched off before the batch
    // ends, so the first set_active(true) in a test is its first enabling.
    NPCSpawner& make_spawner(int models) {
        w.begin_batch();
        GameObject& s = w.create("Spawner");
        NPCSpawner& sp = s.add_component<NPCSpawner>();
        for (int i = 0; i < models; ++i) {
            GameObject& m = w.create("Model" + std::to_string(i), &s.transform());
            m.set_active(false);
            sp.npcs.emplace_back(&m);
        }
        s.set_active(false);
        w.end_batch();
        return sp;
    }
    static int shown(const NPCSpawner& s) {
        int n = 0;
        // active_self is the model's own switch, whatever its parent's state. A count of 0 under a
        // disabled spawner thus means the model itself was switched off.
        for (auto& m : s.npcs) n += m->active_self();
        return n;
    }
};

TEST_F(Spawners, EveryEnablingShowsExactlyOneFreshlyDrawnModel) {
    NPCSpawner& s = make_spawner(4);
    std::vector<int> seen(4);
    for (int i = 0; i < 200; ++i) {
        s.game_object().set_active(true);
        ASSERT_EQ(shown(s), 1);
        EXPECT_TRUE(s.npcs[size_t(s.shown_index())]->active_self());
        ++seen[size_t(s.shown_index())];
        s.game_object().set_active(false);
        EXPECT_EQ(shown(s), 0);
    }
    // Even draws give about 50 each with a deviation near 6, so 20 is a loose floor that still
    // catches a model that is never or hardly picked.
    for (int n : seen) EXPECT_GT(n, 20);

    // With a single model there is nothing to choose from, and each enabling must show that one
    // again.
    NPCSpawner& one = make_spawner(1);
    for (int i = 0; i < 5; ++i) {
        one.game_object().set_active(true);
        EXPECT_TRUE(one.npcs[0]->active_self());
        one.game_object().set_active(false);
    }
}

TEST_F(Spawners, ModelThatHidItselfStaysHiddenThroughTheDisable) {
    NPCSpawner& s = make_spawner(3);
    s.game_object().set_active(true);
    GameObject& m = *s.npcs[size_t(s.shown_index())];
    // The spawner still holds this model as the shown one, and disabling must cope with finding it
    // hidden already.
    m.set_active(false);  // left behind by the player
    s.game_object().set_active(false);
    EXPECT_FALSE(m.active_self());
    EXPECT_EQ(shown(s), 0);
    s.game_object().set_active(true);
    EXPECT_EQ(shown(s), 1) << "laid again: a model shows once more";
}

}  // namespace
}  // namespace qv
