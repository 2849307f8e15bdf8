// Camera component: a view of the scene drawn each frame while it is enabled, in depth
// order with the other cameras. Holds settings only; the render system turns it into a view.
#pragma once

#include <cstdint>

#include "platform/core/component.h"
#include "platform/render/camera_math.h"
#include "platform/render/frustum.h"
#include "platform/render/render_types.h"

namespace qv {

class BlurEffect;
class RenderSystem;

class Camera final : public Component {
public:
    Camera() = default;
    Camera(const Camera& o);

    // The enabled camera on an active object tagged "MainCamera" (lowest depth first);
    // null when there is none or no render system runs. Cached, not searched per call.
    static Camera* main();

    // [SECTION] Projection.
    float field_of_view() const { return fov_; }  // vertical, degrees
    void set_field_of_view(float degrees) { fov_ = degrees; }
    bool orthographic() const { return ortho_; }
    void set_orthographic(bool on) { ortho_ = on; }
    float orthographic_size() const { return ortho_size_; }  // half the view's height, units
    void set_orthographic_size(float s) { ortho_size_ = s; }
    float near_plane() const { return near_; }
    void set_near_plane(float d) { near_ = d; }
    float far_plane() const { return far_; }
    void set_far_plane(float d) { far_ = d; }

    // [SECTION] Output.
    ClearMode clear_mode() const { return clear_; }
    void set_clear_mode(ClearMode m) { clear_ = m; }
    Color background_color() const { return background_; }  // for ClearMode::color
    void set_background_color(Color c) { background_ = c; }
    // Fractions of the target from the bottom left.
    Rect rect() const { return rect_; }
    void set_rect(Rect r) { rect_ = r; }
    // Lower draws first; equal depths draw in the order the cameras were enabled.
    float depth() const { return depth_; }
    void set_depth(float d) { depth_ = d; }
    // A render-target texture to draw into instead of the window (picture in picture).
    TextureHandle target_texture() const { return target_; }
    void set_target_texture(TextureHandle t) { target_ = t; }
    // Layers it draws and sees (bit n = layer n).
    uint32_t culling_mask() const { return cull_mask_; }
    void set_culling_mask(uint32_t m) { cull_mask_ = m; }
    bool shadows() const { return shadows_; }  // receive the main light's shadow
    void set_shadows(bool on) { shadows_ = on; }
    // The enabled blur effect on this object, if any.
    BlurEffect* blur() const;

    // [SECTION] Maths. Screen points are pixels of the target from the bottom left.
    CameraDesc desc() const;  // projection and the transform's world pose
    int target_width() const;
    int target_height() const;
    Rect pixel_rect() const;
    float aspect() const;
    Mat4 view_projection() const;
    Frustum frustum() const;
    Ray screen_point_to_ray(Vec2 pixels) const;
    // x, y in pixels; z the distance in front of the camera along its view axis.
    Vec3 world_to_screen_point(Vec3 world) const;
    // The point at distance z in front of the camera under the pixel (x, y).
    Vec3 screen_to_world_point(Vec3 pixels_and_depth) const;

    void on_enable() override;
    void on_disable() override;

private:
    friend class RenderSystem;
    friend class BlurEffect;

    float fov_ = 60.0f;
    float ortho_size_ = 5.0f;
    float near_ = 0.3f;
    float far_ = 1000.0f;
    float depth_ = 0;
    Rect rect_{0, 0, 1, 1};
    Color background_{0.19f, 0.3f, 0.47f, 1};
    TextureHandle target_;
    uint32_t cull_mask_ = ~0u;
    ClearMode clear_ = ClearMode::sky;
    bool ortho_ = false;
    bool shadows_ = true;

    // Kept by the render system and the blur effect.
    BlurEffect* blur_ = nullptr;
    int32_t slot_ = -1;
    uint64_t seq_ = 0;
};

}  // namespace qv
