// Particle emission and simulation over fixed pools. Randomness is the system's own, so
// effects never move the game's seeded draws.
#include "platform/render/particle_system.h"

#include <algorithm>
#include <cmath>

#include "platform/core/game_object.h"
#include "platform/render/render_system.h"

namespace qv {

namespace {

// Keeps live particles packed at the front of pool_, with count_ as the boundary, and steps them
// once per simulate() call. That call first ages and moves the living, then, while a cycle runs,
// adds new ones through spawn(), which emit() also uses. fill_batch() afterwards writes
// world-space copies into draw_ for the device. playing_ and cycling_ are separate so that a
// finished one-shot can stay playing until its last particle dies.
constexpr float kGravity = 9.81f;

// Each system gets its own stream; the sequence is fixed so runs look the same.
uint64_t next_seed() {
    // Counts from 1, so the first seed is not zero. Which seed a system gets depends on the order
    // of construction.
    static uint64_t counter = 0;
    return 0x9E3779B97F4A7C15ull * ++counter;
}

Color lerp_color(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

}  // namespace

ParticleSystem::ParticleSystem(const ParticleSettings& settings, int max_particles)
    : s_(settings), rng_(next_seed()) {
    set_max_particles(max_particles);
}

// A copy takes settings and capacity but no live particles or cycle state, and draws from a stream
// of its own.
ParticleSystem::ParticleSystem(const ParticleSystem& o) : Component(o), s_(o.s_), rng_(next_seed()) {
    set_max_particles(o.max_particles());
}

void ParticleSystem::set_max_particles(int n) {
    n = std::max(n, 1);
    pool_.resize(size_t(n));
    // draw_ must match pool_ in size, as fill_batch() writes one entry per live particle by the
    // same index.
    draw_.resize(size_t(n));
    count_ = std::min(count_, n);
}

void ParticleSystem::set_simulation_space(SimulationSpace sp) {
    if (sp == s_.space) return;
    // Keep live particles where they are on screen.
    if (count_ > 0) {  // live particles mean it is attached
        const Mat4& xf = transform().local_to_world();
        Mat4 inv = xf.inverse();
        for (int i = 0; i < count_; ++i) {
            Live& p = pool_[size_t(i)];
            if (sp == SimulationSpace::world) {
                p.pos = xf.transform_point(p.pos);
                p.vel = xf.transform_vector(p.vel);
            } else {
                p.pos = inv.transform_point(p.pos);
                p.vel = inv.transform_vector(p.vel);
            }
        }
    }
    s_.space = sp;
}

// Calls f on this system first, then on those of active descendants. An inactive child cuts off
// its whole subtree.
template <class F>
void ParticleSystem::for_self_and_children(bool with_children, F&& f) {
    f(*this);
    if (!with_children) return;
    // Depth first over the subtree; inactive children are skipped, as they would not draw.
    struct Walk {
        static void go(Transform& t, F& fn) {
            for (int i = 0; i < t.child_count(); ++i) {
                Transform& c = t.child(i);
                if (!c.game_object().active_in_hierarchy()) continue;
                for (Component* comp : c.game_object().components())
                    if (auto* ps = dynamic_cast<ParticleSystem*>(comp)) fn(*ps);
                go(c, fn);
            }
        }
    };
    Walk::go(transform(), f);
}

// Leaves count_ alone, so particles of an earlier cycle live on. Forgetting the last position
// keeps a move made between cycles from counting as distance travelled.
void ParticleSystem::start_cycle() {
    playing_ = true;
    cycling_ = true;
    time_ = 0;
    rate_accum_ = 0;
    distance_accum_ = 0;
    bursts_done_ = 0;
    have_last_pos_ = false;
}

void ParticleSystem::play(bool with_children) {
    for_self_and_children(with_children, [](ParticleSystem& ps) {
        if (!(ps.playing_ && ps.cycling_)) ps.start_cycle();
    });
}

// Leftover particles still age after this, since simulate() moves them before it looks at
// playing_.
void ParticleSystem::stop(bool with_children, bool clear_particles) {
    for_self_and_children(with_children, [clear_particles](ParticleSystem& ps) {
        ps.playing_ = false;
        ps.cycling_ = false;
        if (clear_particles) ps.count_ = 0;
    });
}

void ParticleSystem::clear() { count_ = 0; }

void ParticleSystem::emit(int n) {
    const Mat4& xf = transform().local_to_world();
    for (int i = 0; i < n && count_ < int(pool_.size()); ++i) spawn(xf, {}, 0);
}

void ParticleSystem::spawn(const Mat4& xf, Vec3 emitter_offset, float pre_age) {
    // A full pool drops the new particle rather than replacing an old one.
    if (count_ >= int(pool_.size())) return;
    Vec3 pos{}, dir = Vec3::forward();
    switch (s_.shape) {
        case EmitShape::point:
            break;
        case EmitShape::cone: {
            float a = rng_.range(0.0f, 2.0f * kPi);
            // The square root spreads points evenly over the disc: a draw of 0.25 gives half the
            // radius, which encloses a quarter of the area.
            float r = s_.radius * std::sqrt(rng_.value());
            pos = {std::cos(a) * r, std::sin(a) * r, 0};
            // Spread grows with distance from the axis, as a cone's edge.
            float spread = s_.radius > 0 ? r / s_.radius : rng_.value();
            float tilt = std::clamp(s_.angle, 0.0f, 90.0f) * kDeg2Rad * spread;
            dir = {std::cos(a) * std::sin(tilt), std::sin(a) * std::sin(tilt), std::cos(tilt)};
            break;
        }
        case EmitShape::sphere: {
            Vec3 u = rng_.on_unit_sphere();
            // The cube root does the same for volume: a draw of 0.125 gives half the radius, an
            // eighth of the ball.
            pos = u * (s_.radius * std::cbrt(rng_.value()));
            dir = u;
            break;
        }
        case EmitShape::box:
            pos = {rng_.range(-0.5f, 0.5f) * s_.box_size.x, rng_.range(-0.5f, 0.5f) * s_.box_size.y,
                   rng_.range(-0.5f, 0.5f) * s_.box_size.z};
            break;
    }
    if (s_.randomize_direction > 0)
        dir = normalize(blend(dir, rng_.on_unit_sphere(), s_.randomize_direction));

    Live& p = pool_[size_t(count_++)];
    // The inner max guards against a reversed range: min 3 and max 1 give a speed of 3.
    float speed = rng_.range(s_.speed_min, std::max(s_.speed_min, s_.speed_max));
    if (s_.space == SimulationSpace::world) {
        p.pos = xf.transform_point(pos) + emitter_offset;
        // Normalised after the transform, so the object's scale does not alter the speed in world
        // space.
        p.vel = normalize(xf.transform_vector(dir)) * speed;
    } else {
        p.pos = pos;
        p.vel = dir * speed;
    }
    // The floor keeps age / life finite in fill_batch().
    p.life = std::max(1e-3f, rng_.range(s_.lifetime_min, std::max(s_.lifetime_min, s_.lifetime_max)));
    p.size = rng_.range(s_.size_min, std::max(s_.size_min, s_.size_max));
    p.color = s_.random_between_colors ? lerp_color(s_.start_color, s_.start_color_alt, rng_.value())
                                       : s_.start_color;
    // Capped just under its life so it is born alive, then moved along by that age. An age of 0.02
    // at speed 5 starts it 0.1 units out.
    p.age = std::min(pre_age, p.life * 0.999f);
    p.pos += p.vel * p.age;
}

void ParticleSystem::simulate(float dt) {
    if (dt < 0) dt = 0;
    // Age and move what is alive; the dead are swapped out, so the pool stays packed.
    Vec3 g{0, -kGravity * s_.gravity_modifier, 0};
    // Gravity is turned into local space so that particles still fall along world -y when the
    // object is rotated.
    if (s_.space == SimulationSpace::local && s_.gravity_modifier != 0)
        g = transform().world_to_local().transform_vector(g);
    // Drag 2 with dt 0.1 keeps 0.8 of the velocity. The floor at 0 stops a particle on a long step
    // instead of reversing it.
    float keep = std::max(0.0f, 1.0f - s_.drag * dt);
    for (int i = 0; i < count_;) {
        Live& p = pool_[size_t(i)];
        p.age += dt;
        if (p.age >= p.life) {
            // The last live particle fills the gap, so i stays put and that one gets its own step
            // next.
            p = pool_[size_t(--count_)];
            continue;
        }
        p.vel = (p.vel + g * dt) * keep;
        p.pos += p.vel * dt;
        ++i;
    }

    if (!playing_) return;
    if (!cycling_) {
        if (count_ == 0) playing_ = false;  // a finished one-shot ends with its last particle
        return;
    }

    const Mat4& xf = transform().local_to_world();
    Vec3 here{xf.m[12], xf.m[13], xf.m[14]};
    Vec3 moved = have_last_pos_ ? here - last_pos_ : Vec3{};
    float t0 = time_, t1 = time_ + dt;

    if (s_.emission_enabled) {
        for (int b = 0; b < s_.burst_count && b < int(s_.bursts.size()); ++b) {
            const ParticleBurst& burst = s_.bursts[size_t(b)];
            if ((bursts_done_ >> b) & 1u) continue;
            // Half open, so a burst on the boundary between two steps fires in the later one only.
            // A zero dt fires none.
            if (burst.time >= t0 && burst.time < t1) {
                bursts_done_ |= 1u << b;
                for (int k = 0; k < burst.count; ++k) spawn(xf, {}, t1 - burst.time);
            }
        }
        rate_accum_ += s_.rate_over_time * dt;
        if (have_last_pos_) distance_accum_ += s_.rate_over_distance * length(moved);
        int n = int(rate_accum_) + int(distance_accum_);
        // Carries the fraction over: at 10 per second and dt 0.016 each step adds 0.16, so the
        // seventh reaches 1.12, emits one and keeps 0.12.
        rate_accum_ -= float(int(rate_accum_));
        distance_accum_ -= float(int(distance_accum_));
        // Spread this frame's particles over the frame and the path the emitter took, so
        // a fast emitter leaves a trail rather than clumps.
        for (int k = 0; k < n; ++k) {
            // Two particles get f 0.25 and 0.75, so they start 0.75 and 0.25 of the step old, and
            // as far back along the path in world space.
            float f = (float(k) + 0.5f) / float(n);
            Vec3 back = s_.space == SimulationSpace::world ? moved * -(1.0f - f) : Vec3{};
            spawn(xf, back, dt * (1.0f - f));
        }
    }
    // Updated even with emission off, so switching it on again does not emit for the distance
    // covered meanwhile.
    last_pos_ = here;
    have_last_pos_ = true;

    time_ = t1;
    if (time_ >= s_.duration) {
        if (s_.looping && s_.duration > 0) {
            // Keeps the overshoot so cycles do not drift: duration 2 and time 2.05 continue at
            // 0.05.
            time_ = std::fmod(time_, s_.duration);
            bursts_done_ = 0;
        } else {
            time_ = s_.duration;
            cycling_ = false;
            if (count_ == 0) playing_ = false;
        }
    }
}

bool ParticleSystem::fill_batch(ParticleBatch& out) {
    if (count_ == 0) return false;
    const bool local = s_.space == SimulationSpace::local;
    const Mat4* xf = local ? &transform().local_to_world() : nullptr;
    for (int i = 0; i < count_; ++i) {
        const Live& p = pool_[size_t(i)];
        float t = p.age / p.life;
        Particle& d = draw_[size_t(i)];
        d.position = local ? xf->transform_point(p.pos) : p.pos;
        // Size 0.3 with end_size 2 is 0.45 at half life.
        d.size = p.size * (1.0f + (s_.end_size - 1.0f) * t);
        Color end{p.color.r * s_.end_color.r, p.color.g * s_.end_color.g, p.color.b * s_.end_color.b,
                  p.color.a * s_.end_color.a};
        d.color = lerp_color(p.color, end, t);
    }
    // A view into draw_, not a copy: the next fill_batch() overwrites it and a capacity change can
    // invalidate it.
    out.particles = std::span<const Particle>(draw_.data(), size_t(count_));
    out.shape = s_.sprite;
    out.blend = s_.blend;
    out.texture = s_.texture;
    out.layer_mask = 1u << (game_object().layer() & 31);
    return true;
}

void ParticleSystem::on_enable() {
    if (RenderSystem* rs = RenderSystem::find()) rs->add(*this);
    if (s_.play_on_awake) start_cycle();
}

void ParticleSystem::on_disable() {
    // An effect switched off vanishes; switched on again it starts afresh.
    playing_ = false;
    cycling_ = false;
    count_ = 0;
    if (RenderSystem* rs = RenderSystem::find()) rs->remove(*this);
}

}  // namespace qv
