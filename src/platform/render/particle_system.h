// ParticleSystem component: emits camera-facing sprites over a cycle (rate over time and
// distance, timed bursts, emit(n) on demand), simulates them on scaled frame time and hands
// them to the device. Fixed capacity: nothing is allocated once it is made.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/random.h"
#include "platform/render/render_types.h"

namespace qv {

class RenderSystem;

enum class SimulationSpace : uint8_t { world, local };

// Where new particles start, in the system's local space; all but sphere send them along
// local +z (rotate the object -90 about x to point the effect up).
enum class EmitShape : uint8_t {
    point,   // from the origin
    cone,    // from a disc of `radius`, spreading up to `angle` degrees off +z
    sphere,  // from inside a ball of `radius`, outwards
    box,     // from inside a box of `box_size`
};

struct ParticleBurst {
    float time = 0;  // seconds into the cycle
    int count = 0;
};

// Everything that sets an effect's look; scene data fills it, game code tweaks a few.
struct ParticleSettings {
    // [SECTION] Cycle.
    float duration = 1.0f;  // seconds per cycle
    bool looping = true;
    bool play_on_awake = true;  // start playing whenever it is enabled
    bool use_unscaled_time = false;
    // [SECTION] New particles.
    float lifetime_min = 1.0f, lifetime_max = 1.0f;  // seconds
    float speed_min = 2.0f, speed_max = 2.0f;        // units per second
    float size_min = 0.3f, size_max = 0.3f;          // world units across
    Color start_color{1, 1, 1, 1};
    Color start_color_alt{1, 1, 1, 1};  // with random_between_colors, picked between the two
    bool random_between_colors = false;
    // [SECTION] Motion.
    float gravity_modifier = 0;  // times 9.81 units/s² downwards (world -y)
    float drag = 0;              // fraction of speed lost per second
    SimulationSpace space = SimulationSpace::world;
    // [SECTION] Emission.
    bool emission_enabled = true;
    float rate_over_time = 10.0f;     // particles per second
    float rate_over_distance = 0.0f;  // particles per unit the emitter moves
    std::array<ParticleBurst, 4> bursts{};
    int burst_count = 0;
    // [SECTION] Shape.
    EmitShape shape = EmitShape::cone;
    float angle = 25.0f;  // cone
    float radius = 0.5f;  // cone base, sphere
    Vec3 box_size{1, 1, 1};
    float randomize_direction = 0;  // 0: as the shape says, 1: any direction
    // [SECTION] Over a particle's life: colour and size at its end, as multipliers.
    Color end_color{1, 1, 1, 1};
    float end_size = 1.0f;
    // [SECTION] Drawing.
    ParticleShape sprite = ParticleShape::round_soft;
    BlendMode blend = BlendMode::transparent;
    TextureHandle texture{};
};

class ParticleSystem final : public Component {
public:
    static constexpr int kDefaultCapacity = 256;

    explicit ParticleSystem(const ParticleSettings& settings = {}, int max_particles = kDefaultCapacity);
    ParticleSystem(const ParticleSystem& o);

    // [SECTION] Control. Play and stop reach the particle systems below this object too.
    // Play starts a cycle; on a system already in a running cycle it does nothing.
    void play(bool with_children = true);
    // Ends emission; live particles fade out their life unless `clear_particles`.
    void stop(bool with_children = true, bool clear_particles = false);
    void clear();
    // n particles now, playing or not (bursts on demand).
    void emit(int n);
    bool is_playing() const { return playing_; }
    // In a running cycle (playing, and looping or not past the duration).
    bool is_emitting() const { return playing_ && cycling_; }
    bool is_alive() const { return playing_ || count_ > 0; }
    int particle_count() const { return count_; }
    float time() const { return time_; }  // seconds into the cycle

    // [SECTION] Settings.
    ParticleSettings& settings() { return s_; }
    const ParticleSettings& settings() const { return s_; }
    bool emission_enabled() const { return s_.emission_enabled; }
    void set_emission_enabled(bool on) { s_.emission_enabled = on; }
    float rate_over_time() const { return s_.rate_over_time; }
    void set_rate_over_time(float per_second) { s_.rate_over_time = per_second; }
    Color start_color() const { return s_.start_color; }
    void set_start_color(Color c) {
        s_.start_color = c;
        s_.random_between_colors = false;
    }
    void set_start_size(float s) { s_.size_min = s_.size_max = s; }
    void set_start_speed(float s) { s_.speed_min = s_.speed_max = s; }
    void set_start_lifetime(float lo, float hi) {
        s_.lifetime_min = lo;
        s_.lifetime_max = hi;
    }
    void set_gravity_modifier(float g) { s_.gravity_modifier = g; }
    void set_simulation_space(SimulationSpace sp);
    // Capacity; allocates, so setup time only. Live particles beyond it are dropped.
    int max_particles() const { return int(pool_.size()); }
    void set_max_particles(int n);
    void set_random_seed(uint64_t seed) { rng_.reseed(seed); }

    // [SECTION] Engine side.
    // One step of `dt` seconds (the render system passes scaled or unscaled frame time).
    void simulate(float dt);
    // The live particles in world space; false when there are none.
    bool fill_batch(ParticleBatch& out);

    void on_enable() override;
    void on_disable() override;

private:
    friend class RenderSystem;
    struct Live {
        Vec3 pos;  // in the simulation space
        Vec3 vel;
        float age = 0;
        float life = 1;
        float size = 0.3f;
        Color color;
    };
    void spawn(const Mat4& xf, Vec3 emitter_offset, float pre_age);
    void start_cycle();
    template <class F>
    void for_self_and_children(bool with_children, F&& f);

    ParticleSettings s_;
    std::vector<Live> pool_;        // capacity slots; the first count_ are live
    std::vector<Particle> draw_;    // world-space copies handed to the device
    Random rng_;
    int count_ = 0;
    float time_ = 0;
    float rate_accum_ = 0;
    float distance_accum_ = 0;
    Vec3 last_pos_{};
    uint32_t bursts_done_ = 0;  // bit per burst fired in this cycle
    bool playing_ = false;
    bool cycling_ = false;
    bool have_last_pos_ = false;
    int32_t slot_ = -1;
};

}  // namespace qv
