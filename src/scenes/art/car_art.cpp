// The garage cars, built from bevelled boxes and 8-sided wheels. A car is about one unit
// wide and two long, so the road holds five abreast; +z is its nose.
#include "scenes/art/car_art.h"

#include "platform/render/mesh_kit.h"

namespace qv {

namespace {
// Turns a car id into a row of driving values or into meshes with the points to hang them on.
// build_car_art gathers coloured primitives in one MeshBuilder, using sedan, headlights and
// four_wheels for shapes that several cars share. Wheel, fan and arm stay separate meshes because
// the car templates place them as objects of their own. The id alone ties kTuning to the switch,
// so row order and case numbers must agree. Heights count up from the road at y = 0.
Mat4 at(float x, float y, float z) { return Mat4::trs({x, y, z}, Quat{}, Vec3::one()); }
Mat4 at(Vec3 p, Quat r) { return Mat4::trs(p, r, Vec3::one()); }

constexpr Color kGlass = Color::hex(0x2B3A55);
constexpr Color kTyre = Color::hex(0x23252B);
constexpr Color kHub = Color::hex(0xC9CED6);
constexpr Color kChrome = Color::hex(0xDDE3EA);
constexpr Color kHeadlight = Color::hex(0xFFF6C8);
constexpr Color kDark = Color::hex(0x3B3F4A);

// The row index is the car id. The numbers follow CarTuning's field order: price, speed,
// acceleration, deceleration, turnSpeed, steerSpeed, maxTurnAngle, maxXR, maxZR; row 0 is thus
// free with a speed of 45. Too few rows would still compile and leave null names at the end.
const CarTuning kTuning[kCarCount] = {
    {"小跳跳", "开起来稳稳当当，新手最爱", 0, 45, 18, 25, 14, 6, 18, 4, 6},
    {"出租大黄", "哪里都认识路，喇叭最响", 300, 50, 20, 28, 15, 6, 18, 4, 7},
    {"皮卡大力", "后斗能装一头牛", 600, 48, 17, 30, 13, 5, 16, 5, 6},
    {"巡逻警车", "警灯一闪，谁都让路", 1000, 58, 24, 32, 16, 6, 20, 4, 7},
    {"闪电跑车", "低低的，快快的，帅帅的", 1500, 70, 30, 35, 18, 7, 22, 3, 8},
    {"风火摩托", "两个轮子也能翘头", 2000, 65, 28, 30, 20, 8, 25, 6, 10},
    {"大脚怪兽", "轮子比你还高", 3000, 52, 20, 38, 12, 4, 15, 5, 5},
    {"悬浮飞碟", "没有轮子，只有风扇", 4000, 62, 26, 22, 17, 7, 20, 3, 9},
    {"露营房车", "边开边自拍，记录每一公里", 6000, 46, 16, 24, 12, 4, 15, 4, 6},
    {"炸弹小车", "每两秒送出一份惊喜", 9000, 55, 22, 30, 15, 6, 18, 4, 7},
};

// The quarter turn about z lays the cylinders along x, the axle. The hub is 8% wider than the
// tyre, so its faces stand clear of the tyre's: at width 0.16 it is about 0.173 wide and shows
// some 0.006 on each side.
MeshData wheel_mesh(float radius, float width, Color hub = kHub) {
    MeshBuilder b;
    Quat side = Quat::euler(0, 0, 90);
    b.cylinder(radius, width, 8, kTyre, at({0, 0, 0}, side));
    b.cylinder(radius * 0.55f, width * 1.08f, 8, hub, at({0, 0, 0}, side));
    return b.take();
}

// Front pair first, -x before +x. `y` is the height of the wheel's centre, so it must equal the
// radius given to wheel_mesh for the tyre to touch the road; a car that changes one has to change
// the other.
void four_wheels(CarArt& a, float half_w, float y, float front_z, float back_z) {
    a.wheel_positions = {{-half_w, y, front_z}, {half_w, y, front_z}, {-half_w, y, back_z}, {half_w, y, back_z}};
}

// `half_w` is how far each lamp's centre sits from the middle, not half the car's width. `z`
// should lie just past the nose, since a lamp is only 0.04 deep and would vanish inside the body.
void headlights(MeshBuilder& b, float half_w, float y, float z) {
    b.box({0.18f, 0.1f, 0.04f}, kHeadlight, at(-half_w, y, z));
    b.box({0.18f, 0.1f, 0.04f}, kHeadlight, at(half_w, y, z));
}

// A classic car: a chassis, a cabin with glass, bumpers, lights.
void sedan(MeshBuilder& b, Color paint, float width, float length, float cabin_len, float cabin_z,
           float chassis_h = 0.42f) {
    // Ground clearance. With the default chassis height the chassis spans 0.22 to 0.64 and the
    // cabin 0.62 to 1.00, sunk 0.02 into it so that no gap shows between the two.
    float y0 = 0.22f;
    b.bevel_box({width, chassis_h, length}, 0.08f, paint, at(0, y0 + chassis_h / 2, 0));
    b.bevel_box({width * 0.86f, 0.38f, cabin_len}, 0.08f, paint, at(0, y0 + chassis_h + 0.17f, cabin_z));
    // One block of glass runs right through the cabin and shows only where it is wider, so a
    // single box makes the windows of both sides. It is shorter than the cabin, which is why the
    // windscreen needs its own box.
    b.box({width * 0.88f, 0.24f, cabin_len * 0.8f}, kGlass, at(0, y0 + chassis_h + 0.17f, cabin_z));
    b.box({width * 0.8f, 0.22f, 0.04f}, kGlass, at(0, y0 + chassis_h + 0.17f, cabin_z + cabin_len / 2 + 0.01f));
    b.box({width * 1.02f, 0.1f, 0.12f}, kDark, at(0, y0 + 0.08f, length / 2));
    b.box({width * 1.02f, 0.1f, 0.12f}, kDark, at(0, y0 + 0.08f, -length / 2));
    headlights(b, width * 0.33f, y0 + chassis_h * 0.7f, length / 2 + 0.01f);
}
}  // namespace

// An id outside the table gets row 0, matching the default case of build_car_art, so values and
// model still belong to the same car.
const CarTuning& car_tuning(int id) { return kTuning[id < 0 || id >= kCarCount ? 0 : id]; }

CarArt build_car_art(int id) {
    CarArt a;
    MeshBuilder b;
    // Wheel, `back` and half_extents start with values for an ordinary car, and a case overrides
    // what differs. The templates double half_extents for the collider's size and raise its centre
    // by half_extents.y, so the box stands on the road: 0.45 here gives a height of 0.9.
    a.wheel = wheel_mesh(0.22f, 0.16f);
    float back = -0.95f;
    a.half_extents = {0.5f, 0.45f, 1.0f};
    switch (id) {
        default:
        case 0:  // hatchback, cherry red, short tail
            sedan(b, Color::hex(0xF25C54), 1.0f, 1.8f, 1.05f, -0.2f);
            b.box({0.5f, 0.05f, 0.5f}, Color::hex(0xFFD166), at(0, 1.06f, -0.2f));  // roof stripe
            four_wheels(a, 0.5f, 0.22f, 0.58f, -0.58f);
            back = -0.9f;
            break;
        case 1:  // taxi, yellow with a roof sign and a checker band
            sedan(b, Color::hex(0xFBBC04), 1.0f, 2.1f, 1.0f, -0.1f);
            b.bevel_box({0.42f, 0.16f, 0.22f}, 0.03f, Color::hex(0xFFFFFF), at(0, 1.1f, -0.1f));
            // Tiles 0.16 long at steps of 0.18 leave gaps of 0.02, with centres from -0.45 to
            // 0.45. Each tile spans the full width and juts out 0.005 a side, so one box marks
            // both flanks.
            for (int i = 0; i < 6; ++i)
                b.box({1.01f, 0.06f, 0.16f}, i % 2 ? Color::hex(0x222222) : Color::hex(0xFFFFFF),
                      at(0, 0.5f, -0.45f + 0.18f * float(i)));
            four_wheels(a, 0.5f, 0.22f, 0.68f, -0.68f);
            back = -1.05f;
            break;
        case 2:  // pickup: cabin in front, open bed behind
            b.bevel_box({1.05f, 0.42f, 2.2f}, 0.06f, Color::hex(0x2EC4B6), at(0, 0.45f, 0));
            b.bevel_box({0.95f, 0.45f, 0.8f}, 0.08f, Color::hex(0x2EC4B6), at(0, 0.88f, 0.35f));
            b.box({0.97f, 0.26f, 0.6f}, kGlass, at(0, 0.9f, 0.35f));
            b.box({0.85f, 0.05f, 0.95f}, Color::hex(0x1B7F76), at(0, 0.69f, -0.6f));
            b.box({1.06f, 0.1f, 0.14f}, kChrome, at(0, 0.3f, 1.1f));
            headlights(b, 0.35f, 0.55f, 1.11f);
            a.wheel = wheel_mesh(0.26f, 0.2f);
            four_wheels(a, 0.54f, 0.26f, 0.72f, -0.72f);
            a.half_extents = {0.53f, 0.5f, 1.1f};
            back = -1.1f;
            break;
        case 3:  // police car: white with blue doors and a light bar
            sedan(b, Color::hex(0xF4F6FA), 1.0f, 2.1f, 1.0f, -0.1f);
            b.box({1.01f, 0.2f, 0.9f}, Color::hex(0x1E4DB7), at(0, 0.5f, -0.1f));
            b.box({0.22f, 0.1f, 0.2f}, Color::hex(0xFF3B3B), at(-0.14f, 1.07f, -0.1f));
            b.box({0.22f, 0.1f, 0.2f}, Color::hex(0x3B7BFF), at(0.14f, 1.07f, -0.1f));
            four_wheels(a, 0.5f, 0.22f, 0.68f, -0.68f);
            back = -1.05f;
            break;
        case 4:  // sports coupe: low, wide, a spoiler
            b.bevel_box({1.1f, 0.3f, 2.2f}, 0.1f, Color::hex(0xE63946), at(0, 0.35f, 0));
            b.bevel_box({0.8f, 0.26f, 0.9f}, 0.1f, Color::hex(0xE63946), at(0, 0.6f, -0.2f));
            b.box({0.82f, 0.18f, 0.7f}, kGlass, at(0, 0.62f, -0.15f));
            b.box({1.0f, 0.05f, 0.25f}, kDark, at(0, 0.78f, -1.0f));
            b.box({0.06f, 0.25f, 0.1f}, kDark, at(-0.4f, 0.62f, -1.0f));
            b.box({0.06f, 0.25f, 0.1f}, kDark, at(0.4f, 0.62f, -1.0f));
            b.box({0.9f, 0.05f, 0.05f}, Color::hex(0xFFFFFF), at(0, 0.51f, 0.7f));
            headlights(b, 0.38f, 0.4f, 1.11f);
            a.wheel = wheel_mesh(0.22f, 0.2f, Color::hex(0xFFC53D));
            four_wheels(a, 0.55f, 0.22f, 0.72f, -0.7f);
            a.half_extents = {0.55f, 0.35f, 1.1f};
            back = -1.1f;
            break;
        // The braces are needed: without them a jump to a later case would skip the initialisation
        // of `paint`, which does not compile. The same holds for the local builders in cases 7 and
        // 8.
        case 5: {  // motorbike: a frame, a tank, a seat and a rider's helmet
            a.bike = true;
            Color paint = Color::hex(0xFF8C42);
            b.bevel_box({0.3f, 0.3f, 1.2f}, 0.06f, paint, at(0, 0.55f, 0));
            b.bevel_box({0.36f, 0.22f, 0.45f}, 0.08f, paint, at(0, 0.78f, 0.2f));
            b.box({0.3f, 0.1f, 0.5f}, kDark, at(0, 0.75f, -0.3f));
            b.box({0.7f, 0.05f, 0.05f}, kChrome, at(0, 1.0f, 0.5f));
            b.box({0.05f, 0.4f, 0.05f}, kChrome, at(0, 0.8f, 0.55f));
            b.bevel_box({0.34f, 0.45f, 0.3f}, 0.08f, Color::hex(0x4361EE), at(0, 1.05f, -0.15f));
            b.sphere(0.18f, 1, Color::hex(0xFFFFFF), at(0, 1.42f, -0.1f));
            b.box({0.2f, 0.1f, 0.04f}, kHeadlight, at(0, 0.8f, 0.62f));
            a.wheel = wheel_mesh(0.28f, 0.14f);
            // Two wheels on the centre line, so four_wheels does not fit; the height again equals
            // the wheel's radius.
            a.wheel_positions = {{0, 0.28f, 0.62f}, {0, 0.28f, -0.62f}};
            a.half_extents = {0.25f, 0.6f, 0.9f};
            back = -0.8f;
            break;
        }
        case 6:  // monster truck: a small body high on huge wheels
            b.bevel_box({1.1f, 0.45f, 1.9f}, 0.1f, Color::hex(0x80B918), at(0, 1.05f, 0));
            b.bevel_box({0.9f, 0.4f, 0.9f}, 0.1f, Color::hex(0x80B918), at(0, 1.45f, -0.2f));
            b.box({0.92f, 0.26f, 0.7f}, kGlass, at(0, 1.47f, -0.2f));
            b.box({0.3f, 0.5f, 1.4f}, kDark, at(0, 0.7f, 0));
            b.box({1.2f, 0.08f, 0.08f}, kChrome, at(0, 0.45f, 0.7f));
            b.box({1.2f, 0.08f, 0.08f}, kChrome, at(0, 0.45f, -0.7f));
            headlights(b, 0.35f, 1.1f, 0.96f);
            a.wheel = wheel_mesh(0.45f, 0.34f, Color::hex(0xF9C74F));
            four_wheels(a, 0.68f, 0.45f, 0.72f, -0.72f);
            // Covers the body, not the tyres, which reach 0.68 + 0.17 = 0.85 from the middle.
            a.half_extents = {0.6f, 0.8f, 1.0f};
            back = -0.95f;
            break;
        case 7: {  // hover car: a saucer with a dome and a fan at the back
            b.cylinder(0.75f, 0.22f, 12, Color::hex(0x9B5DE5), at(0, 0.55f, 0.1f));
            b.cylinder(0.6f, 0.12f, 12, Color::hex(0xD7AEFB), at(0, 0.42f, 0.1f));
            b.sphere(0.38f, 1, Color::hex(0x9ED8FF), at(0, 0.75f, 0.15f));
            b.box({0.2f, 0.35f, 0.5f}, Color::hex(0x9B5DE5), at(0, 0.8f, -0.65f));
            b.cylinder(0.34f, 0.08f, 10, kDark, at({0, 0.75f, -0.95f}, Quat::euler(90, 0, 0)));
            // Built around its own origin, so it can turn about its hub once placed at
            // fan_position, just behind the dark disc.
            MeshBuilder fan;
            fan.box({0.6f, 0.08f, 0.03f}, kChrome);
            fan.box({0.08f, 0.6f, 0.03f}, kChrome);
            a.fan = fan.take();
            a.fan_position = {0, 0.75f, -1.0f};
            // wheel_positions stays empty as well, and that is what the templates test before they
            // make any wheels or animate their growth.
            a.wheel = {};
            a.half_extents = {0.75f, 0.4f, 0.95f};
            back = -0.9f;
            break;
        }
        case 8: {  // camper van: tall pastel box with a selfie arm
            b.bevel_box({1.05f, 1.0f, 2.3f}, 0.1f, Color::hex(0xA7D1AB), at(0, 0.75f, 0));
            b.box({1.06f, 0.3f, 2.31f}, Color::hex(0xFFFFFF), at(0, 0.55f, 0));
            b.box({0.95f, 0.3f, 0.04f}, kGlass, at(0, 0.95f, 1.15f));
            b.box({1.07f, 0.25f, 0.5f}, kGlass, at(0, 1.0f, 0.5f));
            b.bevel_box({0.7f, 0.12f, 0.9f}, 0.04f, Color::hex(0xF28B82), at(0, 1.32f, -0.3f));
            headlights(b, 0.35f, 0.45f, 1.16f);
            // Starts at the origin and reaches out along +z, so turning the arm's object swings it
            // about the shoulder at arm_position.
            MeshBuilder arm;
            arm.box({0.05f, 0.05f, 0.9f}, kDark, at(0, 0, 0.45f));
            arm.box({0.14f, 0.22f, 0.05f}, Color::hex(0x222222), at(0, 0, 0.92f));
            a.arm = arm.take();
            a.arm_position = {0.5f, 1.2f, 0.6f};
            four_wheels(a, 0.52f, 0.22f, 0.78f, -0.78f);
            a.half_extents = {0.53f, 0.65f, 1.15f};
            back = -1.15f;
            break;
        }
        case 9:  // bomb car: army green with a launcher on the roof
            sedan(b, Color::hex(0x5A7D3A), 1.05f, 2.0f, 0.9f, -0.25f);
            // Tipped 70 degrees from upright, the barrel points forward and 20 degrees up.
            b.cylinder(0.14f, 0.7f, 8, kDark, at({0, 1.15f, 0.1f}, Quat::euler(70, 0, 0)));
            b.sphere(0.16f, 1, Color::hex(0x222222), at(0, 1.12f, -0.55f));
            b.box({0.04f, 0.12f, 0.04f}, Color::hex(0xFFB300), at(0, 1.3f, -0.55f));
            four_wheels(a, 0.52f, 0.22f, 0.65f, -0.65f);
            back = -1.0f;
            break;
    }
    // `back` is the z of the tail, so each case must set it to suit its body length. The lights
    // sit 0.02 behind it to show: the taxi's tail at -1.05 puts them at -1.07.
    a.brake_light_left = {-0.3f, 0.5f, back - 0.02f};
    a.brake_light_right = {0.3f, 0.5f, back - 0.02f};
    // The bike has a single light, so both positions coincide; the templates stop after the first
    // one when `bike` is set.
    if (id == 5) a.brake_light_left = a.brake_light_right = {0, 0.7f, back - 0.02f};
    a.body = b.take();
    return a;
}

}  // namespace qv
