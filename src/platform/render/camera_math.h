// Camera maths: view and projection matrices for a CameraDesc, and the screen <-> world
// mappings the game's taps and labels need. Screen points are pixels from the bottom left,
// as Input reports them.
#pragma once

#include "platform/core/math.h"
#include "platform/render/render_types.h"

namespace qv {

// World to GL eye space. The camera looks along its +z with +x to the right of the
// picture, so the world is seen as scene objects see it (left-handed); eye space is GL's
// (looking down -z). The mirror this implies is why the GL device treats clockwise
// screen triangles as front faces.
Mat4 view_matrix(const CameraDesc& cam);
Mat4 projection_matrix(const CameraDesc& cam, float aspect);
inline Mat4 view_projection(const CameraDesc& cam, float aspect) {
    return projection_matrix(cam, aspect) * view_matrix(cam);
}

// The view's rectangle in pixels of a target of the given size.
Rect viewport_pixels(const Rect& viewport, int target_width, int target_height);

// The ray from the near plane through a screen point; viewport is in pixels.
Ray screen_point_to_ray(const CameraDesc& cam, Vec2 point, const Rect& viewport);
// Pixel position and, in z, the distance in front of the camera
// along its view axis (negative behind it).
Vec3 world_to_screen_point(const CameraDesc& cam, Vec3 world, const Rect& viewport);

}  // namespace qv
