// The test street drawn by the GL device on SDL's offscreen driver and read back through
// a screen capture: sky, ground, a lit block, a shadow and fog land where the scene puts
// them. Skips when no GL context can be made. Pictures go to the build folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "platform/backend/render_backends.h"
#include "platform/core/engine.h"
#include "platform/render/blur_effect.h"
#include "platform/render/image.h"
#include "test_scene.h"

#include "support/driver_leaks.h"

namespace qv {
namespace {

using test::DriverLeaks;

constexpr int kW = 1280, kH = 720;

struct Rgb {
    float r, g, b;
    float luma() const { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }
};

float distance(Rgb a, Rgb b) {
    return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b));
}

Rgb rgb(Color c) { return {c.r * 255, c.g * 255, c.b * 255}; }

std::ostream& operator<<(std::ostream& os, Rgb c) {
    return os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

class RenderedScene : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        RenderDeviceOptions o;
        o.headless = true;
        o.pixels = true;
        o.width = kW;
        o.height = kH;
        std::string log;
        auto dev = make_render_device(o, log);
        if (std::string(dev->name()) == "null") GTEST_SKIP() << "no GL context: " << log;
        render = std::make_unique<RenderSystem>(std::move(dev));
        engine.add_module(render.get());
        scene = test::build_test_scene(engine.world(), *render);
    }
    void TearDown() override {
        if (render) engine.remove_module(render.get());
    }

    // Plays `frames` frames and captures the last one into `file` in the build folder.
    Image capture(const char* file, int frames = 60) {
        std::string path = std::string(QV_BINARY_DIR) + "/" + file;
        for (int i = 0; i < frames; ++i) {
            if (i == frames - 1) render->request_capture(path);
            engine.step_frame(1.0 / 60.0);
        }
        Image img;
        EXPECT_EQ(render->captures_written(), ++captures);
        EXPECT_TRUE(load_image_file(path, img)) << path;
        return img;
    }
    // The 3 x 3 average around a screen point (pixels from the bottom left).
    static Rgb at_pixel(const Image& img, float sx, float sy) {
        int x = int(sx), y = img.height - 1 - int(sy);
        Rgb sum{0, 0, 0};
        int n = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                int px = std::clamp(x + dx, 0, img.width - 1), py = std::clamp(y + dy, 0, img.height - 1);
                const uint8_t* p = img.pixel(px, py);
                sum.r += p[0];
                sum.g += p[1];
                sum.b += p[2];
                ++n;
            }
        return {sum.r / float(n), sum.g / float(n), sum.b / float(n)};
    }
    Rgb at_world(const Image& img, Vec3 p) const {
        Vec3 s = scene.camera->world_to_screen_point(p);
        EXPECT_GT(s.z, 0) << "in front of the camera";
        return at_pixel(img, s.x, s.y);
    }

    DriverLeaks driver_leaks;  // first in, last out
    Engine engine;
    std::unique_ptr<RenderSystem> render;
    test::TestScene scene;
    int captures = 0;
};

TEST_F(RenderedScene, SkyGroundLightShadowAndFogLandWhereExpected) {
    Image img = capture("render_scene.png", 75);
    ASSERT_EQ(img.width, kW);
    ASSERT_EQ(img.height, kH);
    const RenderSettings& look = render->settings();

    // Sky: the gradient at the top edge's elevation.
    Ray up = scene.camera->screen_point_to_ray({kW * 0.5f, kH - 1.5f});
    float h = std::sqrt(std::max(up.direction.y, 0.0f));
    Rgb sky_expected = rgb(blend(look.sky.horizon, look.sky.top, h));
    Rgb sky = at_pixel(img, kW * 0.5f, kH - 1.5f);
    EXPECT_LT(distance(sky, sky_expected), 8.0f) << sky << " vs " << sky_expected;

    // Ground: sunlit grass is green.
    Rgb grass = at_world(img, scene.points.grass);
    EXPECT_GT(grass.g, grass.r + 30) << grass;
    EXPECT_GT(grass.g, grass.b + 40) << grass;

    // A lit block top: its yellow, bright.
    Rgb top = at_world(img, scene.points.lit_box_top);
    EXPECT_GT(top.r, 200) << top;
    EXPECT_GT(top.g, 150) << top;
    EXPECT_LT(top.b, top.g * 0.6f) << top;

    // The tower's shadow on the sidewalk: darker, but not black (strength 55 %).
    Rgb lit = at_world(img, scene.points.lit);
    Rgb shade = at_world(img, scene.points.shadowed);
    EXPECT_LT(shade.luma(), lit.luma() * 0.85f) << shade << " vs lit " << lit;
    EXPECT_GT(shade.luma(), lit.luma() * 0.35f) << shade << " vs lit " << lit;

    // Fog: the dark box far down the road is nearly the fog colour; its twin near by is not.
    Rgb fog = rgb(look.fog.color);
    Rgb far_box = at_world(img, scene.points.far_box);
    Rgb near_box = at_world(img, scene.points.near_dark);
    EXPECT_LT(distance(far_box, fog), 45.0f) << far_box;
    EXPECT_GT(distance(near_box, fog), 150.0f) << near_box;
    EXPECT_GT(far_box.luma(), near_box.luma() + 80) << far_box << " vs " << near_box;

    // Particles were drawn, and the shadow switch takes the shadow away.
    EXPECT_GT(render->stats().particles, 40);
    render->set_shadows_enabled(false);
    Image flat = capture("render_scene_no_shadows.jpg", 1);
    Rgb shade_off = at_world(flat, scene.points.shadowed);
    Rgb lit_off = at_world(flat, scene.points.lit);
    EXPECT_GT(shade_off.luma(), lit_off.luma() * 0.9f) << shade_off << " vs lit " << lit_off;
}

TEST_F(RenderedScene, JpegCaptureAndPictureInPictureAndBlur) {
    // A helicopter view from above in the top-right corner, drawn after the main one.
    GameObject& heli = engine.world().create("HeliCam");
    heli.transform().set_local_pose({0, 30, 14}, Quat::euler(90, 0, 0));
    Camera& pip = heli.add_component<Camera>();
    pip.set_depth(1);
    pip.set_rect({0.68f, 0.64f, 0.3f, 0.33f});
    pip.set_orthographic(true);
    pip.set_orthographic_size(12);
    Image img = capture("render_scene_pip.jpg", 45);
    std::ifstream f(std::string(QV_BINARY_DIR) + "/render_scene_pip.jpg", std::ios::binary);
    char magic[2] = {};
    f.read(magic, 2);
    EXPECT_EQ(uint8_t(magic[0]), 0xFF);
    EXPECT_EQ(uint8_t(magic[1]), 0xD8);
    // The inset looks straight down at the road: its centre is asphalt, not sky.
    Rgb inset = at_pixel(img, kW * (0.68f + 0.15f), kH * (0.64f + 0.165f));
    Rgb sky = at_pixel(img, kW * 0.5f, kH - 1.5f);
    EXPECT_GT(distance(inset, sky), 100.0f) << inset;

    // Blur on the main camera (the pause menu): neighbouring pixels grow alike.
    auto edges = [](const Image& im) {
        double e = 0;
        for (int y = 0; y < im.height; ++y)
            for (int x = 1; x < im.width / 2; ++x) e += std::abs(int(im.pixel(x, y)[1]) - int(im.pixel(x - 1, y)[1]));
        return e;
    };
    double sharp = edges(img);
    scene.camera->game_object().add_component<BlurEffect>(8.0f);
    Image blurred = capture("render_scene_blur.png", 1);
    EXPECT_LT(edges(blurred), sharp * 0.6) << "blur lowers the picture's edge energy";
}

}  // namespace
}  // namespace qv
