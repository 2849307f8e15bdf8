// Vectors, quaternions, matrices and the game's blend helpers.
// Plain value types; angles in degrees unless a name says radians.
#pragma once

#include <algorithm>
#include <cmath>

namespace qv {

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDeg2Rad = kPi / 180.0f;
inline constexpr float kRad2Deg = 180.0f / kPi;

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr bool operator==(const Vec2&) const = default;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    constexpr Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
    constexpr Vec3& operator-=(Vec3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    constexpr Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    constexpr bool operator==(const Vec3&) const = default;

    static constexpr Vec3 zero() { return {0, 0, 0}; }
    static constexpr Vec3 one() { return {1, 1, 1}; }
    static constexpr Vec3 up() { return {0, 1, 0}; }
    static constexpr Vec3 forward() { return {0, 0, 1}; }
    static constexpr Vec3 right() { return {1, 0, 0}; }
};
constexpr Vec3 operator*(float s, Vec3 v) { return v * s; }
constexpr Vec3 scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
constexpr float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(Vec3 v) { return std::sqrt(dot(v, v)); }
inline float distance(Vec3 a, Vec3 b) { return length(a - b); }
inline Vec3 normalize(Vec3 v) {
    float l = length(v);
    return l > 1e-9f ? v / l : Vec3{};
}

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr bool operator==(const Vec4&) const = default;
};

// Linear colour with alpha, components in [0, 1].
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr bool operator==(const Color&) const = default;
    constexpr Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
    constexpr Color operator+(Color o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
    // From 0xRRGGBB as the art sheet writes colours.
    static constexpr Color hex(unsigned rgb, float alpha = 1.0f) {
        return {float((rgb >> 16) & 0xff) / 255.0f, float((rgb >> 8) & 0xff) / 255.0f,
                float(rgb & 0xff) / 255.0f, alpha};
    }
};

struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    constexpr bool operator==(const Quat&) const = default;
    static constexpr Quat identity() { return {}; }

    constexpr Quat operator*(Quat q) const {
        return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y - x * q.z + y * q.w + z * q.x,
                w * q.z + x * q.y - y * q.x + z * q.w, w * q.w - x * q.x - y * q.y - z * q.z};
    }
    constexpr Vec3 operator*(Vec3 v) const {
        Vec3 u{x, y, z};
        Vec3 t = cross(u, v) * 2.0f;
        return v + t * w + cross(u, t);
    }
    constexpr Quat conjugate() const { return {-x, -y, -z, w}; }
    // Inverse of a unit quaternion.
    constexpr Quat inverse() const { return conjugate(); }

    static Quat angle_axis(float degrees, Vec3 axis) {
        Vec3 a = normalize(axis);
        float h = degrees * kDeg2Rad * 0.5f;
        float s = std::sin(h);
        return {a.x * s, a.y * s, a.z * s, std::cos(h)};
    }
    // z degrees about z, then x about x, then y about y (pitch x, yaw y, roll z).
    static Quat euler(float x, float y, float z) {
        return angle_axis(y, Vec3::up()) * angle_axis(x, Vec3::right()) *
               angle_axis(z, Vec3::forward());
    }
    static Quat euler(Vec3 e) { return euler(e.x, e.y, e.z); }
    // Rotation whose forward (+z) is `fwd` and whose up is as close to `up` as it can be.
    static Quat look_rotation(Vec3 fwd, Vec3 up = Vec3::up());
    static Quat from_to(Vec3 from, Vec3 to);
    // Euler angles in [0, 360) that euler() turns back into this rotation.
    Vec3 euler_angles() const;
};
inline float dot(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline Quat normalize(Quat q) {
    float l = std::sqrt(dot(q, q));
    if (l < 1e-9f) return {};
    return {q.x / l, q.y / l, q.z / l, q.w / l};
}
// Angle in degrees between two rotations.
float angle_between(Quat a, Quat b);

// Column-major 4x4, as GL wants it: m[col * 4 + row].
struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    static Mat4 identity() { return {}; }
    static Mat4 trs(Vec3 t, Quat r, Vec3 s);
    static Mat4 perspective(float fov_y_degrees, float aspect, float near_plane, float far_plane);
    static Mat4 orthographic(float left, float right, float bottom, float top, float near_plane,
                             float far_plane);
    static Mat4 look_at(Vec3 eye, Vec3 target, Vec3 up);
    Mat4 operator*(const Mat4& o) const;
    Vec4 operator*(Vec4 v) const;
    Vec3 transform_point(Vec3 p) const;
    Vec3 transform_vector(Vec3 v) const;
    Mat4 inverse() const;
    float& at(int row, int col) { return m[col * 4 + row]; }
    float at(int row, int col) const { return m[col * 4 + row]; }
};

// A half-line in world space: cameras make them from screen points, physics casts them.
struct Ray {
    Vec3 origin;
    Vec3 direction;  // unit length when a camera makes it; casts accept any length
    Vec3 at(float t) const { return origin + direction * t; }
    Vec3 point_at(float distance) const { return origin + normalize(direction) * distance; }
};

// [SECTION] The game's blend helpers.

inline float clamp01(float t) { return std::clamp(t, 0.0f, 1.0f); }
inline float blend(float a, float b, float t) { return a + (b - a) * clamp01(t); }
inline float blend_unclamped(float a, float b, float t) { return a + (b - a) * t; }
inline Vec3 blend(Vec3 a, Vec3 b, float t) { return a + (b - a) * clamp01(t); }
inline Vec3 blend_unclamped(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
inline Color blend(Color a, Color b, float t) {
    t = clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}
// a moved towards b by at most d, never past b.
inline float step_towards(float a, float b, float d) {
    if (std::fabs(b - a) <= d) return b;
    return a + (b > a ? d : -d);
}
inline Vec3 step_towards(Vec3 a, Vec3 b, float d) {
    Vec3 delta = b - a;
    float l = length(delta);
    if (l <= d || l == 0.0f) return b;
    return a + delta / l * d;
}
// Normalised linear interpolation along the shorter arc, t clamped.
inline Quat rotation_blend(Quat a, Quat b, float t) {
    t = clamp01(t);
    if (dot(a, b) < 0) b = {-b.x, -b.y, -b.z, -b.w};
    return normalize(Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                          a.w + (b.w - a.w) * t});
}
// An angle brought into (-180, 180].
inline float signed_yaw(float degrees) {
    float a = std::fmod(degrees, 360.0f);
    if (a <= -180.0f) a += 360.0f;
    if (a > 180.0f) a -= 360.0f;
    return a;
}

}  // namespace qv
