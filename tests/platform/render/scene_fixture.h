// A headless engine with a render system on the null device, and small builders for
// cameras, boxes and listeners, shared by the component tests of drawing.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/backend/null/null_render_device.h"
#include "platform/core/engine.h"
#include "platform/render/camera.h"
#include "platform/render/mesh_kit.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/render_system.h"

namespace qv::test {

// Counts the visibility notifications its object hears.
class VisibilityProbe : public Behaviour {
public:
    int shown = 0;
    int hidden = 0;
    void on_become_visible() override { ++shown; }
    void on_become_invisible() override { ++hidden; }
};

class RenderScene : public ::testing::Test {
protected:
    explicit RenderScene(int w = 320, int h = 180) {
        auto dev = std::make_unique<NullRenderDevice>(w, h);
        null = dev.get();
        render = std::make_unique<RenderSystem>(std::move(dev));
        engine.add_module(render.get());
        box = render->device().create_mesh(make_box({1, 1, 1}));
    }
    ~RenderScene() override { engine.remove_module(render.get()); }

    // A perspective camera at `pos` looking along +z.
    Camera& camera(Vec3 pos, bool main = true, const char* name = "Cam") {
        GameObject& o = world.create(name);
        if (main) o.set_tag("MainCamera");
        o.transform().set_position(pos);
        return o.add_component<Camera>();
    }
    MeshRenderer& box_at(Vec3 pos, const char* name = "Box") {
        GameObject& o = world.create(name);
        o.transform().set_position(pos);
        return o.add_component<MeshRenderer>(box, MaterialHandle{});
    }
    void frame(float dt = 1.0f / 60.0f) { engine.step_frame(dt); }

    Engine engine;
    World& world = engine.world();
    NullRenderDevice* null = nullptr;
    std::unique_ptr<RenderSystem> render;
    MeshHandle box;
};

}  // namespace qv::test
