// Cameras through the components: screen <-> world maths, the main camera, and the views,
// light and settings the render system hands the device.
#include <gtest/gtest.h>

#include "platform/render/blur_effect.h"
#include "platform/render/light.h"
#include "scene_fixture.h"

namespace qv {
namespace {

// Checks cameras at three levels. The maths tests ask a Camera directly for rays and points, with
// no frame drawn, and compare them with angles and distances worked out by hand. The main camera
// tests change depth, tag and active state and ask Camera::main() after each change. The view
// tests set up components or load a scene, call frame(), and read the result from the render
// system's last frame or from the null device, so a change has to be followed by another frame()
// before it is checked.
constexpr float kEps = 1e-3f;

// Compares axis by axis, so eps bounds each component and not the distance between the points. The
// label tells callers apart, since a failure is reported at a line in here.
void expect_near(Vec3 a, Vec3 b, float eps, const char* what) {
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}

class CameraMaths : public test::RenderScene {};

TEST_F(CameraMaths, RaysLeaveTheNearPlaneThroughThePixel) {
    Camera& cam = camera({1, 2, 3});  // 320 x 180, fov 60
    Ray mid = cam.screen_point_to_ray({160, 90});
    expect_near(mid.direction, {0, 0, 1}, kEps, "centre looks forward");
    // The camera stands at z = 3, so an origin at 3.3 means a near plane 0.3 in front of it.
    expect_near(mid.origin, {1, 2, 3.3f}, kEps, "starts on the near plane");

    Ray top = cam.screen_point_to_ray({160, 180});  // origin bottom left: y = 180 is the top
    // The vertical field of view is 60 degrees, so the top edge of the picture lies 30 degrees
    // above forward.
    EXPECT_NEAR(std::atan2(top.direction.y, top.direction.z) * kRad2Deg, 30.0f, 0.01f);
    Ray right = cam.screen_point_to_ray({320, 90});
    // The aspect ratio widens the tangent, not the angle: tan 30 is 0.577, times 16/9 is 1.026,
    // which gives about 45.7 degrees and not 30 * 16 / 9 = 53.3.
    float half_w = std::atan(std::tan(30 * kDeg2Rad) * 16.0f / 9.0f) * kRad2Deg;
    EXPECT_NEAR(std::atan2(right.direction.x, right.direction.z) * kRad2Deg, half_w, 0.01f);
    EXPECT_GT(right.direction.x, 0) << "+x is to the right of the picture";

    // Angles are absolute, so the second call replaces the yaw instead of adding to it. Positive
    // yaw turns +z towards +x, and positive pitch tips the view down.
    cam.transform().set_euler_angles({0, 90, 0});
    expect_near(cam.screen_point_to_ray({160, 90}).direction, {1, 0, 0}, kEps, "turned right");
    cam.transform().set_euler_angles({90, 0, 0});
    expect_near(cam.screen_point_to_ray({160, 90}).direction, {0, -1, 0}, kEps, "pitched down");
}

TEST_F(CameraMaths, OrthographicRaysAreParallel) {
    Camera& cam = camera({0, 10, 0});
    cam.set_orthographic(true);
    cam.set_orthographic_size(4);
    cam.transform().set_euler_angles({90, 0, 0});  // looking down, top of picture towards +z
    Ray top = cam.screen_point_to_ray({160, 180});
    Ray corner = cam.screen_point_to_ray({0, 0});
    expect_near(top.direction, {0, -1, 0}, kEps, "top");
    expect_near(corner.direction, {0, -1, 0}, kEps, "corner");
    // The orthographic size is half the picture's height in world units: the top edge is 4 from
    // the centre and the left edge 4 * 16 / 9 = 7.11. With parallel rays the pixel moves the
    // origin, not the direction.
    EXPECT_NEAR(top.origin.z, 4, kEps);
    EXPECT_NEAR(corner.origin.x, -4 * 16.0f / 9.0f, kEps);
    EXPECT_NEAR(corner.origin.z, -4, kEps);
}

// Goes from pixel and depth to a world point and back, which must return all three numbers. The
// camera is moved and turned on all three axes, so a mixed up axis or sign cannot cancel out as it
// could at the origin.
TEST_F(CameraMaths, WorldToScreenInvertsTheRayInEveryProjection) {
    struct Case {
        const char* what;
        bool ortho;
        Rect rect;
        Vec2 pixel;
        float depth;
    };
    const Case cases[] = {
        {"perspective centre", false, {0, 0, 1, 1}, {160, 90}, 10},
        {"perspective corner", false, {0, 0, 1, 1}, {3, 170}, 55},
        {"orthographic", true, {0, 0, 1, 1}, {300, 20}, 7},
        {"picture in picture", false, {0.5f, 0.5f, 0.5f, 0.5f}, {250, 160}, 12},
    };
    Camera& cam = camera({-3, 4, 2});
    cam.transform().set_euler_angles({20, -35, 5});
    for (const Case& c : cases) {
        // One camera serves all the cases, so both projection and rect are set each time;
        // otherwise a case would inherit them from the one before.
        cam.set_orthographic(c.ortho);
        cam.set_rect(c.rect);
        Vec3 p = cam.screen_to_world_point({c.pixel.x, c.pixel.y, c.depth});
        Vec3 back = cam.world_to_screen_point(p);
        expect_near(back, {c.pixel.x, c.pixel.y, c.depth}, 0.01f, c.what);
        Ray r = cam.screen_point_to_ray(c.pixel);
        // With a unit direction, the length of this cross product is the distance from p to the
        // ray's line. It ties screen_point_to_ray to screen_to_world_point, which the round trip
        // alone does not.
        EXPECT_LT(length(cross(p - r.origin, r.direction)), 0.01f) << c.what << ": on the ray";
    }
    // The rect covers x 160 to 320 and y 90 to 180 of the 320 x 180 picture, so its centre is
    // (240, 135). Pixels are counted from the whole picture's corner, not the viewport's.
    cam.set_rect({0.5f, 0.5f, 0.5f, 0.5f});
    cam.set_orthographic(false);
    expect_near(cam.screen_point_to_ray({240, 135}).direction, cam.transform().forward(), kEps,
                "a viewport's centre looks forward");
}

TEST_F(CameraMaths, RenderTargetCamerasMeasureTheirTexture) {
    TextureDesc td;
    td.width = 256;
    td.height = 128;
    td.render_target = true;
    Camera& cam = camera({0, 0, 0});
    cam.set_target_texture(render->device().create_texture(td, nullptr));
    // Size and aspect come from the 256 x 128 texture, giving 2.0 where the window would give
    // 16:9, and the centre pixel moves to (128, 64).
    EXPECT_EQ(cam.target_width(), 256);
    EXPECT_FLOAT_EQ(cam.aspect(), 2.0f);
    expect_near(cam.screen_point_to_ray({128, 64}).direction, {0, 0, 1}, kEps, "texture centre");
}

class MainCamera : public test::RenderScene {};

TEST_F(MainCamera, IsTheEnabledTaggedCameraWithTheLowestDepth) {
    EXPECT_EQ(Camera::main(), nullptr);
    Camera& untagged = camera({0, 0, 0}, false, "Other");
    EXPECT_EQ(Camera::main(), nullptr);
    Camera& a = camera({0, 0, 0}, true, "A");
    Camera& b = camera({0, 0, 0}, true, "B");
    EXPECT_EQ(Camera::main(), &a) << "equal depths: the first enabled";
    b.set_depth(-1);
    // The new depth is announced by hand here, while the active, enabled and tag changes below are
    // expected to show in Camera::main() without this call.
    render->invalidate_main_camera();
    EXPECT_EQ(Camera::main(), &b);

    b.game_object().set_active(false);  // a view switched off by the run camera
    EXPECT_EQ(Camera::main(), &a);
    a.set_enabled(false);
    EXPECT_EQ(Camera::main(), nullptr);

    untagged.game_object().set_tag("MainCamera");  // tagged after it was enabled
    EXPECT_EQ(Camera::main(), &untagged);
    untagged.game_object().set_tag("Untagged");
    EXPECT_EQ(Camera::main(), nullptr) << "a main camera that lost its tag is noticed";
}

class Views : public test::RenderScene {};

TEST_F(Views, CamerasBecomeViewsInDepthOrderWithTheirSettings) {
    Camera& main = camera({0, 1, 0});
    // The cameras are created in the order 0, 2, -3.5, so views in creation order would fail.
    // Sorted by depth they are Back, main, Heli, which is why main is looked for at index 1 below.
    main.set_depth(0);
    Camera& pip = camera({0, 5, 0}, false, "Heli");
    pip.set_depth(2);
    pip.set_rect({0.7f, 0.7f, 0.3f, 0.3f});
    pip.set_clear_mode(ClearMode::color);
    Camera& back = camera({0, 2, 0}, false, "Back");
    back.set_depth(-3.5f);
    back.set_orthographic(true);
    back.set_orthographic_size(5.5f);
    BlurEffect& blur = main.game_object().add_component<BlurEffect>(9.0f);
    blur.set_enabled(false);
    frame();

    const auto& views = render->last_frame().views;
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[0].camera.projection, Projection::orthographic);
    EXPECT_FLOAT_EQ(views[0].camera.ortho_size, 5.5f);
    EXPECT_FLOAT_EQ(views[1].camera.position.y, 1);
    EXPECT_EQ(views[2].viewport, (Rect{0.7f, 0.7f, 0.3f, 0.3f}));
    EXPECT_EQ(views[2].clear, ClearMode::color);
    EXPECT_LT(views[0].depth, views[1].depth);
    EXPECT_LT(views[1].depth, views[2].depth);
    EXPECT_EQ(render->last_frame().shadow_view, 1) << "shadows are fitted to the main camera";
    // The effect is on the camera's object with a radius set, but it is disabled, so the view must
    // not ask for blur.
    EXPECT_FALSE(views[1].blur);

    blur.set_enabled(true);  // the pause menu
    main.set_field_of_view(75);
    frame();
    EXPECT_TRUE(render->last_frame().views[1].blur);
    EXPECT_FLOAT_EQ(render->last_frame().views[1].blur_radius, 9.0f);
    EXPECT_FLOAT_EQ(render->last_frame().views[1].camera.fov_y, 75);
    // The device must have received the same three views that the render system recorded.
    EXPECT_EQ(null->views().size(), 3u);
}

// The switches can only lower what the light asks for: a hard light stays hard when soft is
// allowed, and a light without shadows gains none. Shadows switched off globally win over soft
// being allowed.
TEST_F(Views, GlobalSwitchesLowerTheLightsShadows) {
    struct Case {
        ShadowMode light;
        bool global_on;
        bool soft_allowed;
        ShadowMode drawn;
    };
    const Case cases[] = {
        {ShadowMode::soft, true, true, ShadowMode::soft},
        {ShadowMode::soft, true, false, ShadowMode::hard},
        {ShadowMode::hard, true, true, ShadowMode::hard},
        {ShadowMode::soft, false, true, ShadowMode::none},
        {ShadowMode::none, true, true, ShadowMode::none},
    };
    camera({0, 0, 0});
    GameObject& sun = world.create("Sun");
    sun.transform().set_euler_angles({50, 30, 0});
    Light& light = sun.add_component<Light>();
    for (const Case& c : cases) {
        light.set_shadows(c.light);
        render->set_shadows_enabled(c.global_on);
        render->set_soft_shadows(c.soft_allowed);
        frame();
        EXPECT_EQ(render->last_frame().light.shadows, c.drawn);
    }
    const LightDesc& d = render->last_frame().light;
    // The last case draws no shadows, yet the light must still be enabled: shadow mode and light
    // are separate.
    EXPECT_TRUE(d.enabled);
    expect_near(d.direction, sun.transform().forward(), kEps, "shines along its forward");
    // A pitch of 50 degrees gives a forward y of -sin 50, about -0.77, so the sun shines
    // downwards.
    EXPECT_LT(d.direction.y, 0);

    sun.set_active(false);
    frame();
    EXPECT_FALSE(render->last_frame().light.enabled);
}

TEST_F(Views, SceneSettingsResetBeforeEachSceneIsBuilt) {
    // Scene B sets nothing, so a density of 0.05 left over from A would show in its frame. The
    // value must differ from the default for this to prove a reset.
    engine.register_scene(0, "A", [](World&) { RenderSystem::current().settings().fog.density = 0.05f; });
    engine.register_scene(1, "B", [](World&) {});
    engine.load_scene_now(0);
    frame();
    EXPECT_FLOAT_EQ(render->last_frame().fog.density, 0.05f);
    engine.load_scene_now(1);
    frame();
    EXPECT_FLOAT_EQ(render->last_frame().fog.density, RenderSettings{}.fog.density);
}

TEST_F(Views, CaptureOnTheNullDeviceFailsQuietlyAndStillPresents) {
    camera({0, 0, 0});
    render->request_capture(std::string(QV_BINARY_DIR) + "/never_written.jpg");
    frame();
    // The failed request is dropped after one frame and not retried, the count of written captures
    // stays at zero, and the frame is presented all the same.
    EXPECT_FALSE(render->capture_pending());
    EXPECT_EQ(render->captures_written(), 0);
    EXPECT_EQ(null->frames_presented(), 1);
}

}  // namespace
}  // namespace qv
