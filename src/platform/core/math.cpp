// Out-of-line maths: matrix products and inverses, rotation conversions.
#include "platform/core/math.h"

namespace qv {

namespace {
// Converts between axes, quaternions and Euler angles, and builds, multiplies and inverts
// matrices. look_rotation makes three perpendicular unit axes and from_basis turns them into a
// quaternion; euler_angles goes the other way by rotating the basis vectors and reading the angles
// off them. Matrices hold their translation in m[12] to m[14] and act on column vectors, so in a
// product the right-hand factor applies first. A zero forward vector or a singular matrix gives
// the identity instead of NaNs.
Quat from_basis(Vec3 r, Vec3 u, Vec3 f) {
    // Columns r, u, f form the rotation matrix.
    float m00 = r.x, m11 = u.y, m22 = f.z;
    // For a rotation the trace is 4w² - 1, so a positive one means |w| > 0.5 and the division by s
    // = 4w is well conditioned.
    float trace = m00 + m11 + m22;
    Quat q;
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2.0f;
        q.w = 0.25f * s;
        q.x = (u.z - f.y) / s;
        q.y = (f.x - r.z) / s;
        q.z = (r.y - u.x) / s;
    } else if (m00 > m11 && m00 > m22) {
        // With w small, the largest diagonal entry picks the largest of x, y and z to divide by. A
        // half turn about x has diagonal 1, -1, -1, so s = 4 and q.x = 1.
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q.w = (u.z - f.y) / s;
        q.x = 0.25f * s;
        q.y = (u.x + r.y) / s;
        q.z = (f.x + r.z) / s;
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q.w = (f.x - r.z) / s;
        q.x = (u.x + r.y) / s;
        q.y = 0.25f * s;
        q.z = (f.y + u.z) / s;
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q.w = (r.y - u.x) / s;
        q.x = (f.x + r.z) / s;
        q.y = (f.y + u.z) / s;
        q.z = 0.25f * s;
    }
    return normalize(q);
}

float wrap360(float a) {
    // fmod keeps the sign, so -90 stays -90 here and becomes 270 below.
    a = std::fmod(a, 360.0f);
    if (a < 0) a += 360.0f;
    // A tiny negative such as -1e-6 rounds to exactly 360 when 360 is added; this keeps the range
    // half-open.
    if (a >= 360.0f) a -= 360.0f;
    return a;
}
}  // namespace

Quat Quat::look_rotation(Vec3 fwd, Vec3 up) {
    Vec3 f = normalize(fwd);
    if (length(f) < 1e-6f) return {};
    Vec3 r = cross(up, f);
    // The cross product vanishes when up is zero or parallel to f. Looking straight up, +z stands
    // in for up; if f lies along z as well, the x axis does.
    if (length(r) < 1e-6f) r = cross(Vec3{0, 0, 1}, f);
    if (length(r) < 1e-6f) r = cross(Vec3{1, 0, 0}, f);
    r = normalize(r);
    // Already unit length, since f and r are perpendicular unit vectors.
    Vec3 u = cross(f, r);
    return from_basis(r, u, f);
}

Quat Quat::from_to(Vec3 from, Vec3 to) {
    Vec3 a = normalize(from), b = normalize(to);
    float d = dot(a, b);
    if (d > 0.999999f) return {};
    // Opposite vectors leave no unique axis and a cross product near zero. Any axis perpendicular
    // to a will do, and y replaces x when a lies along x.
    if (d < -0.999999f) {
        Vec3 axis = cross(Vec3{1, 0, 0}, a);
        if (length(axis) < 1e-6f) axis = cross(Vec3{0, 1, 0}, a);
        return angle_axis(180.0f, axis);
    }
    Vec3 c = cross(a, b);
    // c has length sin θ and 1 + d is 1 + cos θ, so normalizing yields the half angle without
    // trigonometry: at 90 degrees both are 1, which is 45 degrees. A zero input gives the
    // identity.
    return normalize(Quat{c.x, c.y, c.z, 1.0f + d});
}

Vec3 Quat::euler_angles() const {
    // Inverse of euler(): R = Ry * Rx * Rz.
    Vec3 f = (*this) * Vec3::forward();
    Vec3 u = (*this) * Vec3::up();
    Vec3 r = (*this) * Vec3::right();
    // Forward's y is -sin(x). Rounding can push it just past 1, where asin would return NaN.
    float sx = std::clamp(-f.y, -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    if (std::fabs(sx) < 0.9999f) {
        // Both arguments carry the factor cos(x), positive here, so it cancels; near 90 degrees of
        // pitch it vanishes, hence the other branch.
        y = std::atan2(f.x, f.z);
        z = std::atan2(r.y, u.y);
    } else {
        // Gimbal lock: put it all in yaw.
        y = std::atan2(-r.z, r.x);
        // At x = 90 only y - z can be recovered: yaw 50 with roll 20 comes back as yaw 30 with
        // roll 0.
        z = 0;
    }
    return {wrap360(x * kRad2Deg), wrap360(y * kRad2Deg), wrap360(z * kRad2Deg)};
}

float angle_between(Quat a, Quat b) {
    // q and -q are the same rotation, so the sign is dropped and the result lies in [0, 180]. The
    // cap keeps acos in its domain.
    float d = std::min(std::fabs(dot(a, b)), 1.0f);
    return 2.0f * std::acos(d) * kRad2Deg;
}

// Scales first, then rotates, then translates: each column is a rotated axis times its scale. q
// must be unit length, or the axes come out distorted.
Mat4 Mat4::trs(Vec3 t, Quat q, Vec3 s) {
    Mat4 r;
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    r.m[0] = (1 - 2 * (yy + zz)) * s.x;
    r.m[1] = (2 * (xy + wz)) * s.x;
    r.m[2] = (2 * (xz - wy)) * s.x;
    r.m[3] = 0;
    r.m[4] = (2 * (xy - wz)) * s.y;
    r.m[5] = (1 - 2 * (xx + zz)) * s.y;
    r.m[6] = (2 * (yz + wx)) * s.y;
    r.m[7] = 0;
    r.m[8] = (2 * (xz + wy)) * s.z;
    r.m[9] = (2 * (yz - wx)) * s.z;
    r.m[10] = (1 - 2 * (xx + yy)) * s.z;
    r.m[11] = 0;
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    r.m[15] = 1;
    return r;
}

Mat4 Mat4::perspective(float fov_y, float aspect, float n, float f) {
    Mat4 r;
    float t = 1.0f / std::tan(fov_y * kDeg2Rad * 0.5f);
    // Mat4 starts as the identity, and the 1 left in m[15] would spoil w.
    for (float& v : r.m) v = 0;
    r.m[0] = t / aspect;
    r.m[5] = t;
    r.m[10] = (f + n) / (n - f);
    // Makes w equal -z, so after the divide z = -n lands on -1 and z = -f on 1. n and f are
    // positive distances and must differ.
    r.m[11] = -1;
    r.m[14] = 2 * f * n / (n - f);
    return r;
}

Mat4 Mat4::orthographic(float l, float rt, float b, float t, float n, float f) {
    Mat4 r;
    // Maps l to -1 and rt to 1 together with m[12]; the entries not set here keep their identity
    // values.
    r.m[0] = 2 / (rt - l);
    r.m[5] = 2 / (t - b);
    r.m[10] = -2 / (f - n);
    r.m[12] = -(rt + l) / (rt - l);
    r.m[13] = -(t + b) / (t - b);
    r.m[14] = -(f + n) / (f - n);
    return r;
}

// Right-handed view: the camera looks down its -z, so a +z forward world maps here.
Mat4 Mat4::look_at(Vec3 eye, Vec3 target, Vec3 up) {
    Vec3 f = normalize(target - eye);
    // up need not be perpendicular to f, but it must not be parallel to it, or s becomes zero.
    Vec3 s = normalize(cross(f, up));
    Vec3 u = cross(s, f);
    Mat4 r;
    // The axes go into rows, the inverse of the camera's rotation; the dot products below then
    // move the eye to the origin.
    r.m[0] = s.x;
    r.m[4] = s.y;
    r.m[8] = s.z;
    r.m[1] = u.x;
    r.m[5] = u.y;
    r.m[9] = u.z;
    r.m[2] = -f.x;
    r.m[6] = -f.y;
    r.m[10] = -f.z;
    r.m[12] = -dot(s, eye);
    r.m[13] = -dot(u, eye);
    r.m[14] = dot(f, eye);
    return r;
}

Mat4 Mat4::operator*(const Mat4& o) const {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += m[k * 4 + row] * o.m[c * 4 + k];
            r.m[c * 4 + row] = s;
        }
    return r;
}

Vec4 Mat4::operator*(Vec4 v) const {
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w,
            m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
            m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w,
            m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
}

Vec3 Mat4::transform_point(Vec3 p) const {
    Vec4 r = (*this) * Vec4{p.x, p.y, p.z, 1};
    // Only a projective matrix needs the divide; w = 0 has no finite point, so the coordinates are
    // returned undivided.
    if (r.w != 0 && r.w != 1) return {r.x / r.w, r.y / r.w, r.z / r.w};
    return {r.x, r.y, r.z};
}

Vec3 Mat4::transform_vector(Vec3 v) const {
    // w = 0 leaves out the translation; scale still applies, so the length may change.
    Vec4 r = (*this) * Vec4{v.x, v.y, v.z, 0};
    return {r.x, r.y, r.z};
}

Mat4 Mat4::inverse() const {
    const float* a = m;
    float inv[16];
    // Builds the adjugate from signed 3x3 cofactors, already transposed, so that dividing by the
    // determinant finishes the inverse.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] +
             a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] -
             a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] +
             a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] -
              a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] -
             a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] +
             a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] -
             a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] +
              a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] +
             a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] -
             a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] +
              a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] -
              a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] -
             a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] +
             a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] -
              a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] +
              a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    Mat4 r;
    // r is still the identity here. The limit is absolute, so even a uniform scale of 1e-7, with
    // determinant 1e-21, counts as singular.
    if (std::fabs(det) < 1e-20f) return r;
    det = 1.0f / det;
    for (int i = 0; i < 16; ++i) r.m[i] = inv[i] * det;
    return r;
}

}  // namespace qv
