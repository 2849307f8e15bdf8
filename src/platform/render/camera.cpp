// Camera settings and its screen maths; the view itself is built by the render system.
#include "platform/render/camera.h"

#include "platform/core/game_object.h"
#include "platform/core/screen.h"
#include "platform/render/blur_effect.h"
#include "platform/render/render_system.h"

namespace qv {

// Turns the camera's settings and its transform into matrices, rays and screen points. The
// mappings start from desc(), a snapshot of projection and pose, and pixel_rect(), the viewport in
// target pixels, then hand both to the functions in camera_math. Nothing is cached, so a changed
// setting shows in the next call. Enabling and disabling register the camera with the render
// system. A copy takes the settings but not blur_, slot_ or seq_, which belong to the source's own
// registration.
Camera::Camera(const Camera& o)
    : Component(o),
      fov_(o.fov_),
      ortho_size_(o.ortho_size_),
      near_(o.near_),
      far_(o.far_),
      depth_(o.depth_),
      rect_(o.rect_),
      background_(o.background_),
      target_(o.target_),
      cull_mask_(o.cull_mask_),
      clear_(o.clear_),
      ortho_(o.ortho_),
      shadows_(o.shadows_) {}

Camera* Camera::main() {
    RenderSystem* rs = RenderSystem::find();
    return rs ? rs->main_camera() : nullptr;
}

BlurEffect* Camera::blur() const {
    // The stored pointer may refer to an effect that is switched off, so its state is checked on
    // each call.
    return blur_ && blur_->is_active_and_enabled() ? blur_ : nullptr;
}

CameraDesc Camera::desc() const {
    CameraDesc d;
    d.projection = ortho_ ? Projection::orthographic : Projection::perspective;
    d.fov_y = fov_;
    d.ortho_size = ortho_size_;
    d.near_plane = near_;
    d.far_plane = far_;
    d.position = transform().position();
    d.rotation = transform().rotation();
    return d;
}

int Camera::target_width() const {
    if (RenderSystem* rs = RenderSystem::find()) {
        // A target texture takes priority over the frame; with no render system the screen size
        // serves instead.
        if (target_) return rs->device().texture_desc(target_).width;
        return rs->device().frame_width();
    }
    return Screen::current().width();
}

int Camera::target_height() const {
    if (RenderSystem* rs = RenderSystem::find()) {
        if (target_) return rs->device().texture_desc(target_).height;
        return rs->device().frame_height();
    }
    return Screen::current().height();
}

Rect Camera::pixel_rect() const { return viewport_pixels(rect_, target_width(), target_height()); }

float Camera::aspect() const {
    Rect px = pixel_rect();
    // A viewport without height yields 1 rather than a division by zero.
    return px.h > 0 ? px.w / px.h : 1.0f;
}

Mat4 Camera::view_projection() const { return qv::view_projection(desc(), aspect()); }

Frustum Camera::frustum() const { return Frustum::from_matrix(view_projection()); }

Ray Camera::screen_point_to_ray(Vec2 pixels) const {
    return qv::screen_point_to_ray(desc(), pixels, pixel_rect());
}

Vec3 Camera::world_to_screen_point(Vec3 world) const {
    return qv::world_to_screen_point(desc(), world, pixel_rect());
}

Vec3 Camera::screen_to_world_point(Vec3 p) const {
    CameraDesc d = desc();
    Ray r = qv::screen_point_to_ray(d, {p.x, p.y}, pixel_rect());
    // z is measured along the view axis, not along the ray.
    Vec3 fwd = d.rotation * Vec3::forward();
    float along = dot(r.direction, fwd);
    float from_eye = dot(r.origin - d.position, fwd);
    // The ray starts on the near plane, so the depth already covered is subtracted. For p.z 10, a
    // start at depth 0.3 and along 0.97, t is 10. A ray almost square to the view axis returns its
    // origin.
    float t = along > 1e-6f ? (p.z - from_eye) / along : 0.0f;
    return r.at(t);
}

void Camera::on_enable() {
    // Picks up an effect that was enabled before this camera could be found; blur() still filters
    // out a disabled one.
    if (!blur_) blur_ = game_object().get_component<BlurEffect>();
    if (RenderSystem* rs = RenderSystem::find()) rs->add(*this);
}

void Camera::on_disable() {
    if (RenderSystem* rs = RenderSystem::find()) rs->remove(*this);
}

}  // namespace qv
