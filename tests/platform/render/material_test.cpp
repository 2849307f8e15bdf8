// Materials as game code edits them, renderers swapping them, and the --dump section.
#include <gtest/gtest.h>

#include "platform/render/material.h"
#include "scene_fixture.h"

namespace qv {
namespace {

// Checks that an edit made through one handle shows through another handle to the same material,
// that a clone is edited apart from its source, and that a frame's draws are grouped into batches
// by material. The shared scene fixture supplies the engine, the render system and helpers for
// cameras and boxes. Batch and dump checks need frame() to run first, because they describe the
// frame just drawn.
class Materials : public test::RenderScene {};

TEST_F(Materials, MainTextureOffsetAndColourEditTheSharedMaterial) {
    MaterialDesc d;
    d.texture_offset = {0.25f, 0.5f};
    Material rainbow = Material::create(d);
    ASSERT_TRUE(rainbow.valid());
    Material same = rainbow.handle();  // another view of the same material

    // Written through one handle and read back through the other and from the device, so a handle
    // that held its own copy would fail here.
    EXPECT_TRUE(same.set_texture_offset("_MainTex", {0, 0}));  // the reset when leaving a run
    EXPECT_EQ(rainbow.texture_offset("_MainTex"), (Vec2{0, 0}));
    EXPECT_EQ(render->device().material_desc(rainbow)->texture_offset, (Vec2{0, 0}));
    EXPECT_FALSE(rainbow.set_texture_offset("_BumpMap", {1, 1})) << "only the main texture exists";

    Material copy = rainbow.clone();
    copy.set_color(Color::hex(0xFF5C8A));
    EXPECT_EQ(copy.color(), Color::hex(0xFF5C8A));
    EXPECT_EQ(rainbow.color(), Color{}) << "a clone is edited alone";

    copy.destroy();
    EXPECT_FALSE(copy.valid());
    EXPECT_FALSE(Material().set_texture_offset("_MainTex", {}));
}

TEST_F(Materials, SwappingARenderersMaterialMovesItToThatBatch) {
    camera({0, 0, -10});
    MaterialDesc glass_desc;
    glass_desc.blend = BlendMode::transparent;
    glass_desc.base_color = {0.7f, 0.9f, 1, 0.35f};
    Material glass = Material::create(glass_desc);
    MeshRenderer& heli = box_at({0, 0, 0}, "HeliBody");
    box_at({2, 0, 0});
    frame();
    ASSERT_EQ(render->last_frame().batches.size(), 1u);
    EXPECT_EQ(render->last_frame().batches[0].material, render->default_material())
        << "no material draws with the default one";

    heli.set_material(glass);  // see-through while it blocks the view of the car
    frame();
    ASSERT_EQ(render->last_frame().batches.size(), 2u);
    // The index relies on batch order: the default material's batch comes first, the transparent
    // one second.
    EXPECT_EQ(render->last_frame().batches[1].material, glass.handle());
    // An empty handle puts the renderer back on the default material, so both boxes share batch 0
    // again.
    heli.set_material({});
    frame();
    EXPECT_EQ(render->last_frame().batches[0].models.size(), 2u);
}

TEST_F(Materials, DumpShowsCamerasAndCounts) {
    engine.add_dump_section(render.get());
    camera({0, 0, -10}, true, "Main Camera");
    box_at({0, 0, 0});
    frame();
    std::string dump = engine.dump_json();
    engine.remove_dump_section(render.get());
    EXPECT_NE(dump.find("\"render\":{\"device\":\"null\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"mainCamera\":\"Main Camera\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"visibleRenderers\":1"), std::string::npos) << dump;
}

}  // namespace
}  // namespace qv
