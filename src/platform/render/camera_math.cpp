// Camera matrices and screen mappings (see camera_math.h for the conventions).
#include "platform/render/camera_math.h"

namespace qv {

// Builds the view and projection matrices and uses them to map between world and screen both ways.
// Both mappings derive the aspect from the viewport they are given, so a point and its ray agree
// only when the same viewport is passed.
Mat4 view_matrix(const CameraDesc& cam) {
    // Inverse of the camera pose, then z negated: camera +z (forward) becomes GL's -z.
    Quat inv = cam.rotation.conjugate();
    Mat4 r = Mat4::trs(Vec3{}, inv, Vec3::one());
    Vec3 t = inv * (-cam.position);
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    // Negates the whole z row, translation included, so this must follow the writes to m[12] to
    // m[14].
    for (int c = 0; c < 4; ++c) r.m[c * 4 + 2] = -r.m[c * 4 + 2];
    return r;
}

Mat4 projection_matrix(const CameraDesc& cam, float aspect) {
    // Written as a negated test so that NaN is caught too.
    if (!(aspect > 0)) aspect = 1;
    if (cam.projection == Projection::orthographic) {
        // Size 5 at aspect 2 spans 20 by 10 units.
        float h = cam.ortho_size, w = h * aspect;
        return Mat4::orthographic(-w, w, -h, h, cam.near_plane, cam.far_plane);
    }
    return Mat4::perspective(cam.fov_y, aspect, cam.near_plane, cam.far_plane);
}

Rect viewport_pixels(const Rect& v, int tw, int th) {
    return {v.x * float(tw), v.y * float(th), v.w * float(tw), v.h * float(th)};
}

Ray screen_point_to_ray(const CameraDesc& cam, Vec2 point, const Rect& vp) {
    float aspect = vp.h > 0 ? vp.w / vp.h : 1.0f;
    Mat4 inv = view_projection(cam, aspect).inverse();
    // Pixel 600 in an 800-wide viewport starting at 0 maps to 0.5.
    float nx = vp.w > 0 ? (point.x - vp.x) / vp.w * 2.0f - 1.0f : 0.0f;
    float ny = vp.h > 0 ? (point.y - vp.y) / vp.h * 2.0f - 1.0f : 0.0f;
    // Unprojecting the near and far ends works for both projections.
    Vec3 a = inv.transform_point({nx, ny, -1.0f});
    Vec3 b = inv.transform_point({nx, ny, 1.0f});
    return {a, normalize(b - a)};
}

Vec3 world_to_screen_point(const CameraDesc& cam, Vec3 world, const Rect& vp) {
    float aspect = vp.h > 0 ? vp.w / vp.h : 1.0f;
    Mat4 view = view_matrix(cam);
    Vec4 clip = projection_matrix(cam, aspect) * (view * Vec4{world.x, world.y, world.z, 1});
    Vec3 eye = view.transform_point(world);
    // Keeps the division finite for points level with the eye. Points behind it keep a negative w
    // and return a negative depth.
    float w = std::fabs(clip.w) > 1e-12f ? clip.w : 1e-12f;
    float nx = clip.x / w, ny = clip.y / w;
    return {vp.x + (nx * 0.5f + 0.5f) * vp.w, vp.y + (ny * 0.5f + 0.5f) * vp.h, -eye.z};
}

}  // namespace qv
