// Drawing benchmark: a road scene shaped like a run (about 1,500 parts in a few dozen
// meshes, soft shadows, fog, 50 particle systems) drawn through the SDL/GL device, plus
// the CPU cost of building and submitting a frame to the null device.
// QV_BENCH_SHOT=FILE saves one frame of the GL run for people to look at.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/null/null_render_device.h"
#include "platform/render/mesh_kit.h"
#include "platform/render/render_device.h"
#if QV_HAVE_SDL_GL
#include "platform/backend/sdl_gl/sdl_gl_device.h"
#endif

namespace {

using namespace qv;

// CPU time of the calling thread: the driver's work on the submitting thread plus ours,
// without the time spent waiting for the rasteriser.
double thread_cpu_ms() {
    rusage u{};
    // RUSAGE_THREAD is Linux's per-thread form; RUSAGE_SELF would add in the CPU time of any other
    // threads in the process.
    getrusage(RUSAGE_THREAD, &u);
    // User and system time are added, then brought to milliseconds: 2 s and 500,000 us give 2,000
    // + 500 = 2,500.
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

constexpr float kRoadLength = 900.0f;
// Past this a bevel or a wheel's eighth side is under a pixel at 720 lines.
constexpr float kLodDistance = 60.0f;

// A fixed LCG so every run lays the same scene.
struct Lcg {
    uint32_t s = 12345;
    float next() {
        // Unsigned arithmetic wraps at 32 bits, which serves as the generator's modulus.
        s = s * 1664525u + 1013904223u;
        // The low bits of such a generator repeat quickly, so they are dropped. The 24 bits left
        // fit a float exactly, and the largest result is 16777215/16777216, so the range is 0 up
        // to but not including 1.
        return float(s >> 8) / 16777216.0f;
    }
};

// All copies of one mesh with one material. models and tints run in parallel, entry i of each
// describing the same copy, so they must grow together; put sees to that.
struct Batch {
    MeshHandle mesh;
    MaterialHandle material;
    std::vector<Mat4> models;
    std::vector<Color> tints;
    bool cast = true;
};

struct Emitter {
    Vec3 origin;
    Color color;
    // Rate is particles per second and life is in seconds, so their product is the number alive at
    // once.
    float rate, life, speed, size;
    bool additive;
};

// Call build once, before the first frame. After that the layout stays fixed, and frame only
// rewrites the particles and fills the RenderFrame it is given.
class RoadScene {
public:
    // The part budget is spent in the order of the sections below. At the default 1,500, the
    // ground, road, dashes, houses, trees and lamps take 1,082 and leave 418 for the traffic,
    // whose 70 cars ask for six parts each; put drops what no longer fits. Adding parts to an
    // early section therefore takes them from a later one.
    void build(RenderDevice& dev, int target_parts = 1500) {
        MaterialDesc md;
        MaterialHandle plain = dev.create_material(md);
        MaterialDesc lit_md;
        lit_md.emission = Color{0.55f, 0.5f, 0.3f, 1};
        MaterialHandle lamp_glow = dev.create_material(lit_md);

        // Each shape with its coarse copy for the distance.
        auto mesh = [&](auto&& build) {
            // The recipe runs twice, once per builder, so it must give the same shape each time
            // and draw no random numbers. The coarse copy is attached only if it has fewer
            // indices; a shape that coarse mode does not simplify keeps a single mesh at every
            // distance.
            MeshBuilder fine, rough;
            rough.coarse();
            build(fine);
            build(rough);
            MeshHandle m = dev.create_mesh(fine.data());
            if (rough.data().indices.size() < fine.data().indices.size())
                dev.set_mesh_lod(m, dev.create_mesh(rough.data()), kLodDistance);
            return m;
        };
        auto add_batch = [&](MeshHandle m, bool cast = true, MaterialHandle mat = {}) {
            // A default handle for mat means the plain material. Callers keep the returned index
            // rather than a reference, because later push_backs may move the batches in memory.
            batches_.push_back({m, mat ? mat : plain, {}, {}, cast});
            return batches_.size() - 1;
        };
        auto put = [&](size_t b, Vec3 pos, Vec3 scale, Color tint, float yaw = 0) {
            // Over budget, the part is silently dropped. The caller has already evaluated its
            // arguments by then, so the random sequence moves on just as if the part had been
            // laid.
            if (parts_ >= target_parts) return;
            batches_[b].models.push_back(Mat4::trs(pos, Quat::angle_axis(yaw, Vec3::up()), scale));
            batches_[b].tints.push_back(tint);
            ++parts_;
        };

        // Ground and road in 30-unit lands, as the game lays them: big receivers that cast
        // nothing.
        size_t ground = add_batch(mesh([&](MeshBuilder& b) { b.plane({400, 30}, Color::hex(0x6DBE45)); }), false);
        size_t road = add_batch(mesh([&](MeshBuilder& b) { b.box({12, 0.05f, 30}, Color::hex(0x3B3F4A)); }), false);
        size_t dash = add_batch(mesh([&](MeshBuilder& b) { b.box({0.25f, 0.02f, 3}, Color::hex(0xF2F2F2)); }), false);
        // The lands start 60 units before the road and run 60 past its end: 34 steps of 30 units,
        // so 68 parts. Each is centred at z + 15 so that it covers z to z + 30.
        for (float z = -60; z < kRoadLength + 60; z += 30) {
            put(ground, {0, 0, z + 15}, Vec3::one(), {});
            put(road, {0, 0.025f, z + 15}, Vec3::one(), {});
        }
        for (float z = 0; z < kRoadLength; z += 8) {
            // Heights are stacked so that no two faces share a plane and flicker: the road box
            // spans 0 to 0.05, and a dash 0.02 thick centred at 0.06 spans 0.05 to 0.07.
            put(dash, {-2, 0.06f, z}, Vec3::one(), {});
            put(dash, {2, 0.06f, z}, Vec3::one(), {});
        }

        // Buildings: a few unit shapes scaled per copy, pastel tints, darker roofs.
        std::vector<size_t> houses, roofs;
        houses.push_back(add_batch(mesh([&](MeshBuilder& b) { b.bevel_box({1, 1, 1}, 0.04f, {}); })));
        houses.push_back(add_batch(mesh([&](MeshBuilder& b) { b.box({1, 1, 1}, {}); })));
        houses.push_back(add_batch(mesh([&](MeshBuilder& b) {
            // The wall box spans -0.5 to 0.42 and the wider lip 0.42 to 0.5. Together they are
            // still one unit high, so this shape takes the same scale and position as the other
            // houses.
            b.box({1, 0.92f, 1}, {}, Mat4::trs({0, -0.04f, 0}, {}, Vec3::one()))
                .box({1.04f, 0.08f, 1.04f}, Color{0.9f, 0.9f, 0.9f, 1}, Mat4::trs({0, 0.46f, 0}, {}, Vec3::one()));
        })));
        roofs.push_back(add_batch(mesh([&](MeshBuilder& b) { b.box({1, 1, 1}, {}); })));
        roofs.push_back(add_batch(mesh([&](MeshBuilder& b) { b.wedge({1, 1, 1}, {}); })));
        const Color pastel[5] = {Color::hex(0xF28B82), Color::hex(0xFBBC04), Color::hex(0xA7D1AB),
                                 Color::hex(0xAECBFA), Color::hex(0xD7AEFB)};
        int n = 0;
        for (float z = 0; z < kRoadLength; z += 14)
            for (int side = -1; side <= 1; side += 2, ++n) {
                float w = 6 + rnd_.next() * 6, d = 6 + rnd_.next() * 6, h = 4 + rnd_.next() * 18;
                // Half the width is added to the offset, so the wall facing the road stays 14 to
                // 18 units from the centre line however wide the house is.
                float x = float(side) * (14 + w * 0.5f + rnd_.next() * 4);
                Color c = pastel[n % 5];
                Color roof{c.r * 0.65f, c.g * 0.55f, c.b * 0.55f, 1};
                // Unit shapes are centred on their origin, so a centre at h / 2 puts the base on
                // the ground. The roof, 1.2 high, is likewise centred 0.6 above the top of the
                // walls.
                put(houses[size_t(n) % houses.size()], {x, h * 0.5f, z}, {w, h, d}, c);
                // n / 2 is the same for both sides of a row, so facing houses share a roof shape;
                // the half turn on the right mirrors the wedge.
                put(roofs[size_t(n / 2) % roofs.size()], {x, h + 0.6f, z}, {w * 0.7f, 1.2f, d * 0.7f}, roof,
                    side > 0 ? 180.0f : 0.0f);
            }

        // Trees: trunk and two crowns of a few low-poly shapes.
        size_t trunk = add_batch(mesh([&](MeshBuilder& b) { b.cylinder(0.5f, 1, 6, Color::hex(0x8D5A3B)); }));
        std::vector<size_t> crowns = {add_batch(mesh([&](MeshBuilder& b) { b.sphere(0.6f, 0, {}); })),
                                      add_batch(mesh([&](MeshBuilder& b) { b.bevel_box({1, 1, 1}, 0.12f, {}); })),
                                      add_batch(mesh([&](MeshBuilder& b) { b.cone(0.6f, 1, 7, {}); }))};
        const Color leaves[2] = {Color::hex(0x3E9B47), Color::hex(0x2F7D3A)};
        n = 0;
        // Starting at 7 with the same step of 14 as the houses puts the trees midway between the
        // rows, and 9 to 11 units out they stand between the road and the house fronts.
        for (float z = 7; z < kRoadLength; z += 14)
            for (int side = -1; side <= 1; side += 2, ++n) {
                float x = float(side) * (9 + rnd_.next() * 2);
                size_t crown = crowns[size_t(n) % crowns.size()];
                put(trunk, {x, 1, z}, {0.8f, 2, 0.8f}, {});
                put(crown, {x, 2.8f, z}, {2.4f, 1.6f, 2.4f}, leaves[n % 2], rnd_.next() * 180);
                put(crown, {x, 4.1f, z}, {1.5f, 1.2f, 1.5f}, leaves[(n + 1) % 2], rnd_.next() * 180);
            }

        // Street lamps with glowing heads.
        size_t pole = add_batch(mesh([&](MeshBuilder& b) { b.cylinder(0.1f, 1, 6, Color::hex(0x4A4F5A)); }));
        size_t head = add_batch(mesh([&](MeshBuilder& b) { b.bevel_box({1, 1, 1}, 0.05f, Color::hex(0xF5E6A8)); }), true, lamp_glow);
        for (float z = 3; z < kRoadLength; z += 25)
            for (int side = -1; side <= 1; side += 2) {
                put(pole, {float(side) * 6.8f, 3, z}, {1, 6, 1}, {});
                put(head, {float(side) * 6.2f, 6.1f, z}, {1.4f, 0.25f, 0.4f}, {});
            }

        // Traffic: bodies, cabins and wheels of a few kinds in saturated colours.
        std::vector<size_t> bodies = {add_batch(mesh([&](MeshBuilder& b) { b.bevel_box({1, 1, 1}, 0.08f, {}); })),
                                      add_batch(mesh([&](MeshBuilder& b) { b.box({1, 1, 1}, {}); }))};
        std::vector<size_t> cabins = {add_batch(mesh([&](MeshBuilder& b) { b.bevel_box({1, 1, 1}, 0.15f, {}); })),
                                      add_batch(mesh([&](MeshBuilder& b) { b.wedge({1, 1, 1}, {}); }))};
        size_t wheel = add_batch(mesh([&](MeshBuilder& b) {
            // The cylinder is turned a quarter about the forward axis so that its axle lies across
            // the car. The part's scale applies after that turn, so x is the tyre's width and y
            // and z its diameter.
            b.cylinder(0.5f, 1, 8, Color::hex(0x222222), Mat4::trs({}, Quat::angle_axis(90, Vec3::forward()), Vec3::one()));
        }));
        const Color paint[6] = {Color::hex(0xE53935), Color::hex(0x1E88E5), Color::hex(0xFDD835),
                                Color::hex(0x43A047), Color::hex(0xFB8C00), Color::hex(0xF5F5F5)};
        for (int i = 0; i < 70; ++i) {
            // i % 3 - 1 gives -1, 0 or 1, so cars take the lanes at -4, 0 and 4 in turn while
            // their place along the road is random.
            float lane = float(i % 3 - 1) * 4.0f, z = rnd_.next() * kRoadLength;
            Color c = paint[i % 6];
            put(bodies[size_t(i) % 2], {lane, 0.65f, z}, {1.8f, 0.7f, 4}, c);
            // Bodies alternate by i and cabins by i / 2, so four cars in a row show all four
            // pairings.
            put(cabins[size_t(i / 2) % 2], {lane, 1.3f, z - 0.3f}, {1.6f, 0.6f, 2.2f},
                Color{c.r * 0.8f, c.g * 0.8f, c.b * 0.8f, 1});
            // Bit 0 of w picks the side and bit 1 the front or back axle: w = 3 is the wheel at
            // +0.95 across and +1.3 along.
            for (int w = 0; w < 4; ++w)
                put(wheel, {lane + (w & 1 ? 0.95f : -0.95f), 0.3f, z + (w & 2 ? 1.3f : -1.3f)}, {0.25f, 0.6f, 0.6f}, {});
            if (emitters_.size() < 50)
                emitters_.push_back({{lane, 1.0f, z - 2.2f}, Color{0.85f, 0.85f, 0.85f, 0.6f}, 20, 1.6f, 1.2f, 0.45f, false});
        }
        // Fence posts and rocks up to the part count.
        size_t post = add_batch(mesh([&](MeshBuilder& b) { b.box({1, 1, 1}, Color::hex(0xC9C2B5)); }));
        size_t rock = add_batch(mesh([&](MeshBuilder& b) { b.sphere(0.5f, 0, Color::hex(0x8A817C)); }));
        // Each pass lays exactly one part and so raises parts_, which is what ends the loop; the
        // random draws make no difference to that.
        for (int i = 0; parts_ < target_parts; ++i) {
            float z = rnd_.next() * kRoadLength, side = rnd_.next() < 0.5f ? -1.0f : 1.0f;
            float h = 0.8f + rnd_.next() * 0.4f;
            put(i % 3 ? post : rock, {side * (7.5f + rnd_.next() * 0.5f), h * 0.5f, z}, {0.3f, h, 0.3f}, {},
                rnd_.next() * 180);
        }
        // Sparks between the smoke, additive.
        for (int i = 0; emitters_.size() < 50; ++i)
            emitters_.push_back({{float(i % 2 ? 3.1f : -3.1f), 0.3f, 20.0f + float(i) * 40}, Color{1, 0.7f, 0.2f, 1},
                                 40, 0.5f, 3.0f, 0.15f, true});
        // The rings get their full size here, so frame can overwrite them in place. A smoke
        // emitter holds 20 * 1.6 = 32 particles.
        particles_.resize(emitters_.size());
        for (size_t i = 0; i < emitters_.size(); ++i)
            particles_[i].resize(size_t(emitters_[i].rate * emitters_[i].life));
        mesh_count_ = int(batches_.size());
    }

    // One frame at time t: the camera runs down the road at 30 units a second.
    void frame(RenderFrame& f, double t) {
        // The caller reuses one RenderFrame, so last frame's lists must be emptied or the views
        // and batches would pile up.
        f.clear();
        // The camera goes from z = 20 up to 720 and jumps back, about every 23 seconds. Stopping
        // 180 short of the road's end keeps scenery in front of it.
        float cam_z = 20.0f + std::fmod(float(t) * 30.0f, kRoadLength - 200.0f);
        ViewDesc v;
        v.camera.position = {0, 5.5f, cam_z};
        // The direction runs from the eye at height 5.5 to a point at height 2, 30 units ahead,
        // which tilts the view slightly down.
        v.camera.rotation = Quat::look_rotation(Vec3{0, 2.0f - 5.5f, 30.0f});
        v.camera.fov_y = 60;
        v.camera.near_plane = 0.3f;
        v.camera.far_plane = 450;
        f.views.push_back(v);
        for (const Batch& b : batches_) {
            InstanceBatch ib;
            ib.mesh = b.mesh;
            ib.material = b.material;
            ib.models = b.models;
            ib.tints = b.tints;
            ib.cast_shadows = b.cast;
            f.batches.push_back(ib);
        }
        // Particles: each emitter's ring of particles, aged by time, no allocation.
        for (size_t e = 0; e < emitters_.size(); ++e) {
            const Emitter& em = emitters_[e];
            std::vector<Particle>& ps = particles_[e];
            for (size_t i = 0; i < ps.size(); ++i) {
                float phase = float(i) / float(ps.size());
                // Births are spread evenly over one life, and a particle that reaches the end
                // starts again at age 0. Particle 16 of 32 with a life of 1.6 at t = 1.2 has (1.2
                // + 0.8) mod 1.6 = 0.4, a quarter of its life. Nothing carries over between
                // frames, so the same t gives the same picture.
                float age = std::fmod(float(t) + phase * em.life, em.life);
                float k = age / em.life;
                // The angle depends only on the index, so a particle keeps its direction
                // throughout, while neighbours in age rise on different sides.
                float a = float(i) * 2.39996f;
                Vec3 dir{std::cos(a) * 0.35f, 1.0f, std::sin(a) * 0.35f};
                Particle& p = ps[i];
                p.position = em.origin + dir * (em.speed * age);
                if (em.additive) p.position.y -= 4.9f * age * age * 0.5f;
                // Smoke grows from 0.6 to 1.6 times its base size over its life.
                p.size = em.size * (em.additive ? 1.0f - k : 0.6f + k);
                p.color = em.color;
                // Alpha reaches zero as the life ends, which hides the jump back to the origin.
                p.color.a = em.color.a * (1.0f - k);
            }
            ParticleBatch pb;
            pb.particles = ps;
            pb.blend = em.additive ? BlendMode::additive : BlendMode::transparent;
            pb.shape = em.additive ? ParticleShape::square : ParticleShape::round_soft;
            f.particles.push_back(pb);
        }
        // A HUD strip, as the game draws over the views.
        OverlayQuad q;
        q.rect = {20, 20, 260, 64};
        q.color = Color{0, 0, 0, 0.35f};
        q.corner_radius = 16;
        f.overlay.push_back(q);
        q.rect = {30, 34, 180, 36};
        q.color = Color::hex(0xFFB300);
        // 18 is half the bar's height of 36, so its ends are full half circles.
        q.corner_radius = 18;
        f.overlay.push_back(q);
    }

    int parts() const { return parts_; }
    int meshes() const { return mesh_count_; }

private:
    // The sections of build share this one sequence, so adding or removing a draw in one of them
    // moves everything laid after it.
    Lcg rnd_;
    std::vector<Batch> batches_;
    std::vector<Emitter> emitters_;
    // One ring per emitter, under the same index as in emitters_.
    std::vector<std::vector<Particle>> particles_;
    int parts_ = 0;
    int mesh_count_ = 0;
};

void BM_RenderSubmitNull(benchmark::State& state) {
    NullRenderDevice dev(1280, 720);
    RoadScene scene;
    scene.build(dev);
    RenderFrame frame;
    double t = 0;
    for (auto _ : state) {
        scene.frame(frame, t);
        dev.render(frame);
        // Time moves by a fixed step rather than by the clock, so frame number n is the same on a
        // fast and a slow machine.
        t += 1.0 / 60.0;
    }
    state.counters["parts"] = scene.parts();
    // The device's statistics are read after the loop, so this describes the last frame and not an
    // average.
    state.counters["visible"] = dev.stats().instances_drawn;
}
BENCHMARK(BM_RenderSubmitNull)->Unit(benchmark::kMicrosecond);

#if QV_HAVE_SDL_GL
void BM_RenderRoadGl(benchmark::State& state) {
    // SDL picks its video driver when video starts, so this must come before the device is
    // created. A driver already named in the environment is kept.
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    WindowDesc wd;
    wd.width = int(state.range(0));
    wd.height = int(state.range(1));
    // With vsync on, present would wait for the display and the bench would measure its refresh
    // rate.
    wd.vsync = false;
    wd.resizable = false;
    wd.high_dpi = false;
    std::string err;
    auto dev = SdlGlDevice::create(wd, &err);
    if (!dev) {
        state.SkipWithError(("no GL context: " + err).c_str());
        return;
    }
    RoadScene scene;
    scene.build(*dev);
    RenderFrame frame;
    auto start = std::chrono::steady_clock::now();
    auto now = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    // Twenty unmeasured frames let first-use work in the driver and the device happen before the
    // figures start.
    for (int i = 0; i < 20; ++i) {
        scene.frame(frame, now());
        dev->render(frame);
        dev->present();
    }
    if (const char* shot = std::getenv("QV_BENCH_SHOT")) {
        // A fixed time of 2 s puts the camera at z = 20 + 60 = 80, so saved pictures from
        // different runs can be compared.
        scene.frame(frame, 2.0);
        dev->render(frame);
        Image img;
        // The capture has to come before present, since the back buffer's contents are undefined
        // once it has been swapped.
        if (dev->capture(img)) write_image(shot, img);
        dev->present();
    }
    double cpu_ms = 0;
    int frames = 0;
    // Read after the warm-up and the optional picture, so neither counts towards the average.
    double thread0 = thread_cpu_ms();
    for (auto _ : state) {
        scene.frame(frame, now());
        dev->render(frame);
        dev->present();
        dev->pump_events();
        cpu_ms += dev->stats().cpu_submit_ms;
        ++frames;
    }
    const RenderStats& s = dev->stats();
    // UseRealTime makes this rate one of wall-clock time, so it includes waits for the rasteriser.
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["draws"] = s.draw_calls + s.shadow_draw_calls;
    state.counters["drawn"] = s.instances_drawn;
    state.counters["casters"] = s.shadow_casters_drawn;
    state.counters["render_call_ms"] = frames ? cpu_ms / frames : 0;
    // This covers all of the loop on this thread, including building the frame, presenting and
    // pumping events, whereas render_call_ms averages only the submit time the device reports.
    state.counters["main_cpu_ms"] = frames ? (thread_cpu_ms() - thread0) / frames : 0;
    state.counters["tris"] = double(s.triangles);
    state.SetLabel(dev->context_info());
}
// Iterations are timed by the wall clock because drawing can go on outside this thread, where its
// CPU time would not show. The three sizes share one scene, so the difference between them is
// mostly the cost of pixels.
BENCHMARK(BM_RenderRoadGl)
    ->Args({1280, 720})
    ->Args({960, 540})
    ->Args({320, 180})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(4.0);
#endif

}  // namespace
