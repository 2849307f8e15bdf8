// Culling through the components on the null device: which renderers cameras see, the
// once-each visibility notifications, and batching of repeated meshes.
#include <gtest/gtest.h>

#include "platform/render/light.h"
#include "platform/render/particle_system.h"
#include "alloc_count.h"
#include "scene_fixture.h"

namespace qv {
namespace {

using test::VisibilityProbe;

// Adds nothing but a suite name. The inherited 320 x 180 device gives the 16:9 view the positions
// below are worked out for.
class Visibility : public test::RenderScene {};

TEST_F(Visibility, ObjectMovingIntoAndOutOfViewHearsEachChangeOnce) {
    camera({0, 0, 0});
    // At z = 10 the view reaches about 10.3 to each side, so -60 is far outside.
    MeshRenderer& r = box_at({-60, 0, 10});
    auto& probe = r.game_object().add_component<VisibilityProbe>();
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(probe.shown, 0);
    EXPECT_FALSE(r.is_visible());

    r.transform().set_position({0, 0, 10});
    // Several frames in view, so a notification repeated per frame would push the count past 1.
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(probe.shown, 1);
    EXPECT_EQ(probe.hidden, 0);
    EXPECT_TRUE(r.is_visible());

    r.transform().set_position({0, 0, -10});  // behind the camera
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(probe.shown, 1);
    EXPECT_EQ(probe.hidden, 1);

    r.transform().set_position({0, 0, 20});
    frame();
    EXPECT_EQ(probe.shown, 2) << "coming back is a new sighting";
}

TEST_F(Visibility, FrustumFarPlaneAndLayerMaskDecide) {
    struct Case {
        const char* what;
        Vec3 pos;
        int layer;
        bool seen;
    };
    // Boxes are one unit wide, so what counts is their edges, not their centres. The view is 30.8
    // wide each way at z = 30: a box at 30.5 begins at 30 and is partly in, one at 32.5 begins at
    // 32 and is out.
    const Case cases[] = {
        {"straight ahead", {0, 0, 10}, 0, true},
        // At z = 30 the view is 30 tan 30° = 17.3 high each way and 16/9 of that wide.
        {"just inside the right edge", {30.5f, 0, 30}, 0, true},
        {"past the right edge", {32.5f, 0, 30}, 0, false},
        {"above the top edge", {0, 19, 30}, 0, false},
        {"beyond the far plane", {0, 0, 130}, 0, false},
        {"closer than the near plane", {0, 0, -0.4f}, 0, false},
        {"on a layer the camera skips", {0, 0, 10}, 3, false},
    };
    Camera& cam = camera({0, 0, 0});
    cam.set_far_plane(120);
    // One bit per layer; this clears bit 3 and leaves the rest on.
    cam.set_culling_mask(~(1u << 3));
    for (const Case& c : cases) {
        MeshRenderer& r = box_at(c.pos, c.what);
        r.game_object().set_layer(c.layer);
        frame();
        EXPECT_EQ(r.is_visible(), c.seen) << c.what;
        // Takes the box out before the next case, so one case cannot affect another; its
        // visibility has been read by then.
        r.game_object().set_active(false);
    }
}

TEST_F(Visibility, StaysVisibleWhileAnyCameraSeesIt) {
    Camera& a = camera({0, 0, 0}, true, "A");
    // Not tagged as the main camera, yet what it sees counts just the same.
    Camera& b = camera({0, 0, 30}, false, "B");
    b.transform().set_euler_angles({0, 180, 0});  // looking back at the box
    MeshRenderer& r = box_at({0, 0, 15});
    auto& probe = r.game_object().add_component<VisibilityProbe>();
    frame();
    EXPECT_EQ(probe.shown, 1) << "two cameras seeing it are one sighting";

    // One camera goes by switching its component off, the other by deactivating its object. Only
    // losing the second one hides the box.
    a.set_enabled(false);
    frame();
    EXPECT_EQ(probe.hidden, 0);
    b.game_object().set_active(false);
    frame();
    EXPECT_EQ(probe.hidden, 1);
    EXPECT_EQ(render->stats().cameras, 0);
}

// A renderer switched off reports the loss from inside set_enabled, while deactivating the whole
// object reports nothing. Either way the next frame in view counts as a new sighting.
TEST_F(Visibility, SwitchingTheRendererOffTellsTheObjectButDeactivatingDoesNot) {
    camera({0, 0, 0});
    MeshRenderer& r = box_at({0, 0, 10});
    auto& probe = r.game_object().add_component<VisibilityProbe>();
    auto& second = r.game_object().add_component<VisibilityProbe>();
    frame();
    ASSERT_EQ(probe.shown, 1);
    EXPECT_EQ(second.shown, 1) << "every component of the object hears it";

    r.set_enabled(false);
    EXPECT_EQ(probe.hidden, 1) << "a renderer switched off is no longer seen, at once";
    // The frame after must not report the same loss a second time.
    frame();
    EXPECT_EQ(probe.hidden, 1);
    r.set_enabled(true);
    frame();
    EXPECT_EQ(probe.shown, 2);

    // A pool hiding the object and handing it out again in view: a fresh sighting.
    r.game_object().set_active(false);
    EXPECT_EQ(probe.hidden, 1) << "an inactive object hears nothing";
    // A frame passes while the object is inactive, and still no loss is reported; the count of
    // sightings goes up afterwards all the same.
    frame();
    r.game_object().set_active(true);
    frame();
    EXPECT_EQ(probe.shown, 3);
}

TEST_F(Visibility, OnlyTheRenderersOwnObjectIsTold) {
    camera({0, 0, 0});
    GameObject& parent = world.create("Parent");
    auto& parent_probe = parent.add_component<VisibilityProbe>();
    MeshRenderer& r = box_at({0, 0, 10}, "Child");
    // The parent stands at the origin, so the child is at the same place in view whichever way
    // parenting treats its position.
    r.transform().set_parent(&parent.transform());
    auto& child_probe = r.game_object().add_component<VisibilityProbe>();
    frame();
    EXPECT_EQ(child_probe.shown, 1);
    EXPECT_EQ(parent_probe.shown, 0);
}

// A handler that hides its own object, as a pooled prop might: the walk must survive it.
class HideWhenSeen : public Behaviour {
public:
    // Runs in the middle of the renderer system's notifications and changes the set of active
    // objects under it.
    void on_become_visible() override { game_object().set_active(false); }
};

TEST_F(Visibility, HandlersMaySwitchObjectsOffDuringTheNotification) {
    camera({0, 0, 0});
    // The boxes stand from x = -4 to 3 at z = 12, where the view reaches about 12 each way, so all
    // eight are seen in the same frame.
    for (int i = 0; i < 8; ++i) box_at({float(i) - 4, 0, 12}).game_object().add_component<HideWhenSeen>();
    frame();
    // All eight are counted although each handler switched its own object off. They then leave
    // without a loss being reported, so the next frame counts no renderers and none that became
    // invisible.
    EXPECT_EQ(render->stats().became_visible, 8);
    frame();
    EXPECT_EQ(render->stats().renderers, 0);
    EXPECT_EQ(render->stats().became_invisible, 0);
}

TEST_F(Visibility, RepeatedMeshesShareOneInstancedBatch) {
    camera({0, 0, -20});
    MaterialDesc red_desc;
    red_desc.base_color = Color::hex(0xF28B82);
    MaterialHandle red = render->device().create_material(red_desc);
    std::vector<MeshRenderer*> rs;
    // Five rows of ten, from integer division and remainder; they share the mesh, material, layer
    // and shadow setting, which is what lets them form one batch.
    for (int i = 0; i < 50; ++i) rs.push_back(&box_at({float(i % 10) * 2 - 9, 0, float(i / 10) * 2}));
    frame();
    ASSERT_EQ(render->last_frame().batches.size(), 1u);
    EXPECT_EQ(render->last_frame().batches[0].models.size(), 50u);
    EXPECT_EQ(null->stats().instances_submitted, 50);

    // Three different boxes each change one thing that a batch must have in common: material,
    // shadow casting or layer. Each gets a batch of its own, leaving 50 - 3 = 47 in the first.
    rs[3]->set_material(red);
    rs[4]->set_cast_shadows(false);
    rs[5]->game_object().set_layer(2);
    frame();  // a layer change is noticed while drawing and moves the renderer next frame
    frame();
    const auto& batches = render->last_frame().batches;
    ASSERT_EQ(batches.size(), 4u);
    size_t total = 0;
    for (const InstanceBatch& b : batches) total += b.models.size();
    EXPECT_EQ(total, 50u);
    EXPECT_EQ(batches[0].models.size(), 47u);

    // The batch's matrices follow the transforms.
    rs[0]->transform().set_position({1, 2, 3});
    frame();
    bool found = false;
    // Elements 12 to 14 of the matrix hold the translation. Box 0 was left unchanged above, so it
    // is looked for in the large first batch.
    for (const Mat4& m : render->last_frame().batches[0].models)
        found |= m.m[12] == 1 && m.m[13] == 2 && m.m[14] == 3;
    EXPECT_TRUE(found);
}

TEST_F(Visibility, HeadlessCullingAgreesWithTheDevice) {
    Camera& cam = camera({0, 0, 0});
    (void)cam;
    // The boxes run from x = -60 to 57 in steps of 3. At z = 15 the view reaches about 15.4 each
    // way, so roughly 11 are seen, between the loose bounds below.
    for (int i = 0; i < 40; ++i) box_at({float(i) * 3 - 60, 0, 15});
    frame();
    ASSERT_EQ(null->views().size(), 1u);
    EXPECT_EQ(int(null->visible(0).size()), render->stats().visible_renderers);
    EXPECT_GT(render->stats().visible_renderers, 5);
    EXPECT_LT(render->stats().visible_renderers, 40);
}

// Counts heap allocations over 120 frames of movement, pool switching, notifications and
// particles, with two cameras and a light. The loop itself must not allocate either, since the
// counter would include it.
TEST_F(Visibility, SteadyFramesAllocateNothing) {
    camera({0, 2, -10});
    Camera& pip = camera({0, 20, 0}, false, "Pip");
    pip.set_rect({0.7f, 0.7f, 0.3f, 0.3f});
    pip.set_depth(1);
    world.create("Sun").add_component<Light>();
    std::vector<MeshRenderer*> boxes;
    for (int i = 0; i < 300; ++i) {
        boxes.push_back(&box_at({float(i % 20) * 2 - 20, 0, float(i / 20) * 3}));
        boxes.back()->game_object().add_component<VisibilityProbe>();
    }
    GameObject& fx = world.create("Fx");
    auto& ps = fx.add_component<ParticleSystem>(ParticleSettings{.rate_over_time = 200}, 300);
    ps.play();
    // Warm up: batches and lists reach their working size.
    for (int f = 0; f < 30; ++f) {
        // The warm-up switches the same boxes as the measured loop, so lists also grow to the size
        // needed when all are active.
        for (int i = 0; i < 300; i += 7) boxes[size_t(i)]->game_object().set_active(f % 2 == 0);
        frame();
    }
    // Read only after the warm-up, so growth to working size is not counted.
    size_t before = test::allocation_count();
    for (int f = 0; f < 120; ++f) {
        // Things move in and out of view and a pool switches some on and off.
        for (int i = 0; i < 300; i += 5)
            boxes[size_t(i)]->transform().set_position({float(f % 40) - 20, 0, float(i / 20) * 3});
        for (int i = 0; i < 300; i += 7) boxes[size_t(i)]->game_object().set_active(f % 2 == 0);
        ps.emit(5);
        frame();
    }
    EXPECT_EQ(test::allocation_count() - before, 0u);
    // Shows that the particle system was really busy, so the zero above was not won by an idle
    // scene.
    EXPECT_GT(render->stats().particles, 100);
}

}  // namespace
}  // namespace qv
