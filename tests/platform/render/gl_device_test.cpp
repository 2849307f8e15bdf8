// The GL device on its own, under SDL's offscreen driver: which way is right, which way
// is up (scene, textures, render targets, captures), far copies switching to their coarse
// mesh, and an ES 3.0 context drawing the same picture from the same shader sources.
// Skips when no GL context can be made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/render/camera_math.h"
#include "platform/render/mesh_kit.h"
#if QV_HAVE_SDL_GL
#include "platform/backend/sdl_gl/sdl_gl_device.h"
#endif
#include "support/driver_leaks.h"

namespace qv {
namespace {

#if QV_HAVE_SDL_GL

constexpr int kW = 320, kH = 180;

std::unique_ptr<SdlGlDevice> open_device(bool es, std::string& why) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    WindowDesc d;
    d.width = kW;
    d.height = kH;
    d.hidden = true;
    d.vsync = false;
    d.high_dpi = false;
    d.prefer_es = es;
    return SdlGlDevice::create(d, &why);
}

// Pixel of a capture by screen position (pixels from the bottom left, as views use).
const uint8_t* at(const Image& img, int x, int y) { return img.pixel(x, img.height - 1 - y); }

bool near_colour(const uint8_t* p, Color c, int tol = 12) {
    return std::abs(p[0] - int(c.r * 255)) <= tol && std::abs(p[1] - int(c.g * 255)) <= tol &&
           std::abs(p[2] - int(c.b * 255)) <= tol;
}

std::string show(const uint8_t* p) {
    return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ", " +
           std::to_string(p[3]) + ")";
}

const Color kRed = Color::hex(0xE53935), kBlue = Color::hex(0x1E88E5), kGreen = Color::hex(0x43A047),
            kYellow = Color::hex(0xFDD835);

// Unlit colours on black, no fog: what lands where is exact.
struct Conventions {
    MeshHandle box;
    MaterialHandle red, blue;
    TextureHandle two_rows, target;

    explicit Conventions(RenderDevice& dev) {
        box = dev.create_mesh(make_box({1, 1, 1}));
        MaterialDesc m;
        m.unlit = true;
        m.fog = false;
        m.base_color = kRed;
        red = dev.create_material(m);
        m.base_color = kBlue;
        blue = dev.create_material(m);
        // Top row green, bottom row yellow: an upright picture shows green on top.
        uint8_t px[8];
        pack_rgba(px, kGreen);
        pack_rgba(px + 4, kYellow);
        TextureDesc t;
        t.width = 1;
        t.height = 2;
        t.filter = TextureFilter::nearest;
        two_rows = dev.create_texture(t, px);
        TextureDesc rt;
        rt.width = rt.height = 64;
        rt.render_target = true;
        target = dev.create_texture(rt, nullptr);
    }
    static void pack_rgba(uint8_t* out, Color c) {
        out[0] = uint8_t(c.r * 255);
        out[1] = uint8_t(c.g * 255);
        out[2] = uint8_t(c.b * 255);
        out[3] = 255;
    }

    void frame(RenderFrame& f) const {
        f.clear();
        f.fog.enabled = false;
        f.light.enabled = false;
        f.light.shadows = ShadowMode::none;
        ViewDesc main;
        main.clear = ClearMode::color;
        main.clear_color = {0, 0, 0, 1};
        f.views.push_back(main);
        // Into the texture first: only the red box, high in its picture.
        ViewDesc inset = main;
        inset.depth = -1;
        inset.target = target;
        inset.cull_mask = 2;
        f.views.push_back(inset);
        f.items.push_back({box, red, Mat4::trs({2, 0, 10}, {}, Vec3::one()), {}, 1 | 2});
        f.items.push_back({box, blue, Mat4::trs({-2, 0, 10}, {}, Vec3::one()), {}, 1});
        f.items.push_back({box, red, Mat4::trs({0, 3, 10}, {}, {2, 2, 2}), {}, 2});
        OverlayQuad q;
        q.rect = {0, 0, 40, 40};
        q.texture = two_rows;
        f.overlay.push_back(q);
        q.rect = {kW - 64, 0, 64, 64};
        q.texture = target;
        f.overlay.push_back(q);
    }
};

class GlDevice : public ::testing::Test {
protected:
    void SetUp() override {
        dev = open_device(false, why);
        if (!dev) GTEST_SKIP() << "no GL context: " << why;
    }
    test::DriverLeaks driver_leaks;
    std::string why;
    std::unique_ptr<SdlGlDevice> dev;
};

TEST_F(GlDevice, RightIsPlusXAndPicturesStandUpright) {
    // At full size and with the views drawn at half size and scaled up under the overlay.
    for (float scale : {1.0f, 0.5f}) {
        SCOPED_TRACE(scale);
        Conventions scene(*dev);
        RenderFrame f;
        scene.frame(f);
        f.view_scale = scale;
        dev->render(f);
        EXPECT_EQ(dev->stats().view_scale, scale);
        Image img;
        ASSERT_TRUE(dev->capture(img));
        ASSERT_EQ(img.width, kW);
        ASSERT_EQ(img.height, kH);
        // A camera looking along +z has +x on its right, as the scene's objects see it.
        float px_per_unit = kH / 2 / (std::tan(30 * kDeg2Rad) * 10);
        int dx = int(2 * px_per_unit);
        EXPECT_TRUE(near_colour(at(img, kW / 2 + dx, kH / 2), kRed)) << show(at(img, kW / 2 + dx, kH / 2));
        EXPECT_TRUE(near_colour(at(img, kW / 2 - dx, kH / 2), kBlue)) << show(at(img, kW / 2 - dx, kH / 2));
        // The texture's top row is at the quad's top edge.
        EXPECT_TRUE(near_colour(at(img, 20, 30), kGreen)) << show(at(img, 20, 30));
        EXPECT_TRUE(near_colour(at(img, 20, 10), kYellow)) << show(at(img, 20, 10));
        // What a view drew into a texture is upright too: its box sits in the upper half.
        int up = int(3 / (std::tan(30 * kDeg2Rad) * 10) * 32);  // the box's centre above the middle
        EXPECT_TRUE(near_colour(at(img, kW - 32, 32 + up), kRed)) << show(at(img, kW - 32, 32 + up));
        EXPECT_TRUE(near_colour(at(img, kW - 32, 32 - up), {0, 0, 0, 1})) << show(at(img, kW - 32, 32 - up));
        for (size_t i = 3; i < img.rgba.size(); i += 4) ASSERT_EQ(img.rgba[i], 255) << "alpha is opaque";
        // The overlay stays sharp: its edge falls between two pixels.
        EXPECT_TRUE(near_colour(at(img, 39, 10), kYellow, 2)) << show(at(img, 39, 10));
        EXPECT_TRUE(near_colour(at(img, 40, 10), {0, 0, 0, 1}, 2)) << show(at(img, 40, 10));
    }
}

TEST_F(GlDevice, FarCopiesDrawTheirCoarseMesh) {
    MeshHandle fine = dev->create_mesh(make_bevel_box({1, 1, 1}, 0.1f));
    MeshHandle rough = dev->create_mesh(MeshBuilder().coarse().bevel_box({1, 1, 1}, 0.1f, {}).take());
    dev->set_mesh_lod(fine, rough, 50);
    MaterialHandle mat = dev->create_material({});
    RenderFrame f;
    auto triangles_at = [&](float z) {
        f.clear();
        f.light.shadows = ShadowMode::none;
        f.views.push_back({});
        f.items.push_back({fine, mat, Mat4::trs({0, 0, z}, {}, Vec3::one())});
        dev->render(f);
        return dev->stats().triangles;
    };
    EXPECT_EQ(triangles_at(20), 44);
    EXPECT_EQ(triangles_at(80), 12);
    dev->set_mesh_lod(fine, {}, 0);
    EXPECT_EQ(triangles_at(80), 44) << "switched off";
}

// Still casters are kept in a shadow map drawn once; one that moves or goes must take its
// shadow along, whether it was kept or not, and a kept map must not drift from a fresh one.
TEST_F(GlDevice, ShadowsFollowCastersThatMoveOrGo) {
    MeshHandle ground = dev->create_mesh(make_plane({40, 40}, Color::hex(0xC9C2B5)));
    MeshHandle block = dev->create_mesh(make_box({1, 1, 1}));
    MaterialHandle lit = dev->create_material({});
    RenderFrame f;
    CameraDesc cam;
    cam.position = {0, 14, -4};
    cam.rotation = Quat::euler(70, 0, 0);
    const Vec3 sun = normalize(Vec3{0.6f, -0.8f, 0});
    auto draw = [&](const Vec3* block_at, Image& img) {
        f.clear();
        f.fog.enabled = false;
        f.light = LightDesc{};
        f.light.direction = sun;
        ViewDesc v;
        v.camera = cam;
        f.views.push_back(v);
        f.items.push_back({ground, lit, Mat4::trs({0, 0, 6}, {}, Vec3::one()), {}, 1, false, true});
        if (block_at) f.items.push_back({block, lit, Mat4::trs(*block_at, {}, Vec3::one())});
        dev->render(f);
        return dev->capture(img);
    };
    // The ground under the middle of a floating block's shadow, as luma.
    Rect px{0, 0, float(kW), float(kH)};
    auto shade_under = [&](const Image& img, Vec3 block_at) {
        Vec3 g = block_at + sun * (-block_at.y / sun.y);
        Vec3 p = world_to_screen_point(cam, g + Vec3{0.5f, 0, 0}, px);
        const uint8_t* c = at(img, int(p.x), int(p.y));
        return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
    };
    const Vec3 a{-3, 1.5f, 6}, b{3, 1.5f, 8};
    Image img, empty;
    ASSERT_TRUE(draw(nullptr, empty));
    const float lit_a = shade_under(empty, a), lit_b = shade_under(empty, b);
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(draw(&a, img));  // long enough to be kept
    EXPECT_LT(shade_under(img, a), lit_a * 0.85f) << "shadow under the kept block";

    struct Step {
        const char* what;
        const Vec3* at;
        int frames;
    };
    const Step steps[] = {{"moved: its first frame there", &b, 1},
                          {"kept again at its new place", &b, 12},
                          {"gone", nullptr, 1}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        for (int i = 0; i < s.frames; ++i) ASSERT_TRUE(draw(s.at, img));
        EXPECT_GT(shade_under(img, a), lit_a * 0.97f) << "no shadow left where it stood";
        if (s.at) EXPECT_LT(shade_under(img, b), lit_b * 0.85f);
        else EXPECT_GT(shade_under(img, b), lit_b * 0.97f);
    }

    // Moving every frame, it is never kept: the maps it was drawn on must lose it where it was.
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(draw(&a, img));
    auto step = [&](int i) { return a + Vec3{1.5f * float(i), 0, 0}; };
    for (int i = 1; i <= 4; ++i) {
        const Vec3 p = step(i);
        ASSERT_TRUE(draw(&p, img));
    }
    ASSERT_TRUE(draw(nullptr, empty));  // where it was, unshadowed
    for (int i = 1; i <= 4; ++i) {
        const Vec3 p = step(i);
        ASSERT_TRUE(draw(&p, img));
    }
    for (int i = 1; i <= 3; ++i)
        EXPECT_GT(shade_under(img, step(i)), shade_under(empty, step(i)) * 0.97f) << "a trail " << 4 - i << " frames back";

    // Kept or drawn afresh each frame, the picture is the same.
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(draw(&a, img));
    dev->set_shadow_cache(false);
    Image fresh;
    ASSERT_TRUE(draw(&a, fresh));
    dev->set_shadow_cache(true);
    size_t off = 0;
    for (size_t i = 0; i < img.rgba.size(); ++i)
        if (std::abs(int(img.rgba[i]) - int(fresh.rgba[i])) > 24) ++off;
    EXPECT_LT(off, img.rgba.size() / 500);
}

// Soft shadows from gathered compares are the four filtered taps' picture, penumbra too.
TEST_F(GlDevice, GatheredSoftShadowsMatchFilteredTaps) {
    MeshHandle ground = dev->create_mesh(make_plane({40, 40}, Color::hex(0xC9C2B5)));
    MeshHandle block = dev->create_mesh(make_box({1, 1, 1}));
    MaterialHandle lit = dev->create_material({});
    CameraDesc cam;
    cam.position = {0, 6, 2};
    cam.rotation = Quat::euler(70, 0, 0);
    auto draw = [&](Image& img) {
        RenderFrame f;
        f.fog.enabled = false;
        f.light.direction = normalize(Vec3{0.6f, -0.8f, 0.3f});
        f.light.shadows = ShadowMode::soft;
        ViewDesc v;
        v.camera = cam;
        f.views.push_back(v);
        f.items.push_back({ground, lit, Mat4::trs({0, 0, 6}, {}, Vec3::one()), {}, 1, false, true});
        f.items.push_back({block, lit, Mat4::trs({0, 1.2f, 6}, Quat::euler(0, 30, 0), Vec3::one())});
        dev->render(f);
        return dev->capture(img);
    };
    if (!dev->set_shadow_gather(true)) GTEST_SKIP() << "no gathered compares here";
    Image gathered, filtered;
    ASSERT_TRUE(draw(gathered));
    dev->set_shadow_gather(false);
    ASSERT_TRUE(draw(filtered));
    int off = 0, shaded = 0;
    for (size_t i = 0; i < gathered.rgba.size(); ++i) {
        off += std::abs(int(gathered.rgba[i]) - int(filtered.rgba[i])) > 2;
        shaded += (i % 4 == 1) && gathered.rgba[i] < 150;
    }
    EXPECT_GT(shaded, 200) << "a shadow to compare";
    EXPECT_EQ(off, 0);
}

// Views may go onto the window a frame after they are drawn (the software rasteriser's
// layout); a picture still shows the frame's own views under its own overlay, whether or
// not the frames before it were pictured.
TEST_F(GlDevice, PictureShowsItsOwnFrameWhenViewsGoOnLate) {
    const Color colours[] = {kRed, kBlue, kGreen, kYellow, kRed};
    for (bool late : {true, false}) {
        SCOPED_TRACE(late ? "late" : "in order");
        dev->set_late_views(late);
        RenderFrame f;
        for (int i = 0; i < 5; ++i) {
            f.clear();
            f.fog.enabled = false;
            f.light.enabled = false;
            ViewDesc v;
            v.clear = ClearMode::color;
            v.clear_color = colours[i];
            f.views.push_back(v);
            OverlayQuad q;
            q.rect = {0, 0, 20, 20};
            q.color = colours[4 - i];
            f.overlay.push_back(q);
            dev->render(f);
            if (i % 2 == 1 || i == 4) {
                Image img;
                ASSERT_TRUE(dev->capture(img));
                EXPECT_TRUE(near_colour(at(img, kW / 2, kH / 2), colours[i])) << i << ": " << show(at(img, kW / 2, kH / 2));
                EXPECT_TRUE(near_colour(at(img, 10, 10), colours[4 - i])) << i << ": " << show(at(img, 10, 10));
            }
            dev->present();
        }
    }
}

// The interface kept in a layer and drawn again where it changed shows what drawing every
// quad straight on shows, frame after frame: quads moved, taken away, turned, cut by a
// scissor, rounded, and a texture whose pixels change under quads that do not.
TEST_F(GlDevice, InterfaceLayerShowsWhatDrawingStraightOnShows) {
    dev->set_late_views(false);  // captures read the window as it is
    uint8_t px[4 * 4 * 4];
    auto fill = [&](Color c) {
        for (int i = 0; i < 16; ++i) Conventions::pack_rgba(px + i * 4, c);
    };
    TextureDesc td;
    td.width = td.height = 4;
    fill(kGreen);
    TextureHandle tex = dev->create_texture(td, px);
    auto frame = [&](int i, RenderFrame& f) {
        f.clear();
        f.fog.enabled = false;
        f.light.enabled = false;
        ViewDesc v;
        v.clear = ClearMode::color;
        v.clear_color = kBlue;
        f.views.push_back(v);
        OverlayQuad q;
        q.rect = {10, 10, 120, 70};
        q.color = {0.1f, 0.1f, 0.1f, 0.7f};
        q.corner_radius = 16;
        f.overlay.push_back(q);
        q = {};
        q.rect = {i >= 2 ? 60.0f : 30.0f, 30, 40, 40};
        q.texture = tex;
        q.color = {1, 1, 1, 0.8f};
        f.overlay.push_back(q);
        q = {};
        q.rect = {200, 60, 60, 20};
        q.color = kYellow;
        q.angle = 0.5f;
        f.overlay.push_back(q);
        q = {};
        q.rect = {150, 100, 100, 60};
        q.color = {1, 0, 0, 0.5f};
        q.scissor = {170, 110, 40, 80};
        f.overlay.push_back(q);
        if (i < 3) {
            q = {};
            q.rect = {20, 120, 50, 50};
            q.color = kRed;
            f.overlay.push_back(q);
        }
    };
    const int kFrames = 6;
    std::vector<Image> pictures[2];
    int last_calls[2] = {};
    for (int layer = 1; layer >= 0; --layer) {
        dev->set_overlay_layer(layer == 1);
        fill(kGreen);
        dev->update_texture(tex, 0, 0, 4, 4, px);
        RenderFrame f;
        for (int i = 0; i < kFrames; ++i) {
            if (i == 4) {
                fill(kYellow);
                dev->update_texture(tex, 0, 0, 4, 4, px);
            }
            frame(i, f);
            dev->render(f);
            last_calls[layer] = dev->stats().draw_calls;
            Image img;
            ASSERT_TRUE(dev->capture(img));
            pictures[layer].push_back(img);
            dev->present();
        }
    }
    EXPECT_LT(last_calls[1], last_calls[0]) << "a still interface is copied, not drawn again";
    for (int i = 0; i < kFrames; ++i) {
        const Image &a = pictures[1][size_t(i)], &b = pictures[0][size_t(i)];
        int off = 0, first = -1;
        for (size_t k = 0; k < a.rgba.size(); ++k)
            if (std::abs(int(a.rgba[k]) - int(b.rgba[k])) > 3) {
                if (first < 0) first = int(k / 4);
                ++off;
            }
        EXPECT_EQ(off, 0) << "frame " << i << ": first at x " << first % kW << " y " << first / kW;
    }
    dev->destroy_texture(tex);
}

// A new window size (taller, wider, smaller) is drawn and read back whole at that size,
// with what was made before it: no rows left undrawn at the top, none cut off.
TEST_F(GlDevice, ResizedWindowDrawsAndCapturesAtItsNewSize) {
    Conventions scene(*dev);
    const struct {
        int w, h;
    } sizes[] = {{400, 300}, {480, 200}, {160, 96}};
    for (auto s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        dev->set_resolution(s.w, s.h, false);
        dev->pump_events();
        ASSERT_EQ(dev->frame_width(), s.w);
        ASSERT_EQ(dev->frame_height(), s.h);
        // The two-row texture over the whole frame: green top half, yellow bottom half.
        RenderFrame f;
        OverlayQuad q;
        q.rect = {0, 0, float(s.w), float(s.h)};
        q.texture = scene.two_rows;
        f.overlay.push_back(q);
        dev->render(f);
        Image img;
        ASSERT_TRUE(dev->capture(img));
        ASSERT_EQ(img.width, s.w);
        ASSERT_EQ(img.height, s.h);
        for (int x : {0, s.w / 2, s.w - 1}) {
            EXPECT_TRUE(near_colour(at(img, x, s.h - 1), kGreen)) << "top row " << x << show(at(img, x, s.h - 1));
            EXPECT_TRUE(near_colour(at(img, x, 0), kYellow)) << "bottom row " << x << show(at(img, x, 0));
        }
    }
}

TEST_F(GlDevice, EsContextDrawsTheSamePicture) {
    auto draw = [](RenderDevice& d, Image& img) {
        Conventions scene(d);
        MeshHandle ground = d.create_mesh(make_plane({40, 40}, Color::hex(0x6DBE45)));
        MeshHandle tower = d.create_mesh(make_bevel_box({2, 6, 2}, 0.2f, Color::hex(0xF28B82)));
        MaterialHandle lit = d.create_material({});
        RenderFrame f;
        scene.frame(f);
        f.fog = FogDesc{};
        f.light = LightDesc{};
        f.views[0].clear = ClearMode::sky;
        f.views[0].camera.position = {0, 4, -6};
        f.views[0].camera.rotation = Quat::euler(15, 0, 0);
        f.items.push_back({ground, lit, Mat4::trs({0, -0.5f, 10}, {}, Vec3::one())});
        f.items.push_back({tower, lit, Mat4::trs({-3, 2.5f, 12}, {}, Vec3::one())});
        d.render(f);
        return d.capture(img);
    };
    Image core;
    ASSERT_TRUE(draw(*dev, core));
    dev.reset();
    std::unique_ptr<SdlGlDevice> es = open_device(true, why);
    if (!es || !es->is_es()) GTEST_SKIP() << "no ES 3.0 context: " << why;
    Image gles;
    ASSERT_TRUE(draw(*es, gles));
    ASSERT_EQ(core.rgba.size(), gles.rgba.size());
    size_t off = 0;
    for (size_t i = 0; i < core.rgba.size(); ++i)
        if (std::abs(int(core.rgba[i]) - int(gles.rgba[i])) > 3) ++off;
    EXPECT_LT(off, core.rgba.size() / 200) << es->context_info();
}

#else
TEST(GlDevice, NotBuilt) { GTEST_SKIP() << "built without SDL2 and epoxy"; }
#endif

}  // namespace
}  // namespace qv
