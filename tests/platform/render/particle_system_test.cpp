// Particle systems through the engine loop: emission by rate and burst, life and death,
// the cycle's states, spaces, shapes, and a fixed pool that never allocates.
#include <gtest/gtest.h>

#include "alloc_count.h"
#include "platform/render/particle_system.h"
#include "scene_fixture.h"

namespace qv {
namespace {

// Steps particle systems through the engine's frame loop and checks how many particles live, where
// they are and what is handed over for drawing. A test fills in settings, has the helper attach a
// system to a new object, then advances time in frames of a sixtieth of a second. Particles from
// emit() count at once, while rate, bursts, motion and ageing need frames to pass.
class Particles : public test::RenderScene {
protected:
    ParticleSystem& system(ParticleSettings s, int capacity = 256, Vec3 pos = {}) {
        GameObject& o = world.create("Fx");
        o.transform().set_position(pos);
        return o.add_component<ParticleSystem>(s, capacity);
    }
    void run(float seconds) {
        // Rounded rather than truncated, so a product such as 0.35 x 60 landing just under 21
        // still gives 21 frames.
        int n = int(std::lround(seconds * 60));
        for (int i = 0; i < n; ++i) frame(1.0f / 60.0f);
    }
    // World positions as the device would get them.
    static std::vector<Vec3> positions(ParticleSystem& ps) {
        std::vector<Vec3> out;
        ParticleBatch b;
        // When fill_batch returns false the list stays empty, so callers that index the first
        // entry need a live particle.
        if (ps.fill_batch(b))
            for (const Particle& p : b.particles) out.push_back(p.position);
        return out;
    }
};

TEST_F(Particles, RateOverTimeEmitsSteadilyAndLifetimeEndsThem) {
    ParticleSettings s;
    s.rate_over_time = 30;
    s.lifetime_min = s.lifetime_max = 0.5f;
    ParticleSystem& ps = system(s);
    EXPECT_TRUE(ps.is_playing()) << "plays when enabled";
    run(0.25f);
    // 30 per second over 0.25 s is 7.5, hence the tolerance of one. Later the count settles at 30
    // x 0.5 = 15.
    EXPECT_NEAR(ps.particle_count(), 7, 1);
    run(1.0f);
    EXPECT_NEAR(ps.particle_count(), 15, 1) << "births and deaths balance at rate x lifetime";
    EXPECT_EQ(render->stats().particles, ps.particle_count()) << "what lives is drawn";

    ps.stop();
    EXPECT_FALSE(ps.is_playing());
    EXPECT_GT(ps.particle_count(), 0) << "stopping lets the live ones finish";
    // Three frames longer than the 0.5 s lifetime, so even the newest particle has died.
    run(0.55f);
    EXPECT_EQ(ps.particle_count(), 0);
    EXPECT_EQ(render->stats().particle_systems, 0);
}

TEST_F(Particles, OneShotBurstRunsItsCycleThenEndsWithItsLastParticle) {
    ParticleSettings s;
    s.looping = false;
    s.duration = 0.5f;
    s.rate_over_time = 0;
    s.bursts[0] = {0.0f, 12};
    s.bursts[1] = {0.3f, 5};
    s.burst_count = 2;
    s.lifetime_min = s.lifetime_max = 1.0f;
    s.play_on_awake = false;
    ParticleSystem& ps = system(s);
    run(0.1f);
    EXPECT_FALSE(ps.is_playing());
    EXPECT_EQ(ps.particle_count(), 0);

    ps.play();
    frame();
    EXPECT_EQ(ps.particle_count(), 12);
    EXPECT_TRUE(ps.is_emitting());
    // With the frame before it, this brings the cycle to about 0.37 s, past the second burst at
    // 0.3 s: 12 + 5 = 17. The next 0.15 s passes the 0.5 s duration while the 1 s lifetimes still
    // run.
    run(0.35f);
    EXPECT_EQ(ps.particle_count(), 17);
    ps.play();  // inside a running cycle: nothing restarts
    run(0.15f);
    EXPECT_EQ(ps.particle_count(), 17);
    EXPECT_FALSE(ps.is_emitting()) << "past the duration";
    EXPECT_TRUE(ps.is_playing()) << "while its particles live";

    ps.play();  // the cycle is over: a new one with its bursts
    frame();
    // The 17 from the first cycle are still alive and the new cycle's first burst adds 12.
    EXPECT_EQ(ps.particle_count(), 29);
    run(1.6f);
    EXPECT_EQ(ps.particle_count(), 0);
    EXPECT_FALSE(ps.is_playing());
}

TEST_F(Particles, EmitWorksStoppedAndEmissionSwitchGatesOnlyTheRate) {
    ParticleSettings s;
    s.rate_over_time = 100;
    // Far longer than the 2 s this test runs, so nothing dies and the count changes only through
    // births.
    s.lifetime_min = s.lifetime_max = 10;
    s.play_on_awake = false;
    ParticleSystem& ps = system(s);
    ps.emit(8);  // a coin shower of 8 points
    EXPECT_EQ(ps.particle_count(), 8);
    run(0.5f);
    EXPECT_EQ(ps.particle_count(), 8);

    ps.set_emission_enabled(false);
    ps.play();
    run(0.5f);
    EXPECT_EQ(ps.particle_count(), 8);
    EXPECT_TRUE(ps.is_emitting());
    ps.set_emission_enabled(true);
    run(0.5f);
    // The 8 emitted by hand plus 100 x 0.5 s = 50 from the rate; the time spent switched off is
    // not made up.
    EXPECT_NEAR(ps.particle_count(), 58, 1);

    ps.set_rate_over_time(0);  // "emission rate = 0" of the sand spray
    run(0.5f);
    EXPECT_NEAR(ps.particle_count(), 58, 1);
}

TEST_F(Particles, CapacityIsFixedAndSteadyRunningAllocatesNothing) {
    ParticleSettings s;
    // At lifetimes of 0.2 to 0.8 s this rate asks for about 2500 live particles, so the pool of
    // 300 stays full.
    s.rate_over_time = 5000;
    s.lifetime_min = 0.2f;
    s.lifetime_max = 0.8f;
    s.gravity_modifier = 1;
    s.random_between_colors = true;
    ParticleSystem& ps = system(s, 300);
    run(0.5f);
    EXPECT_EQ(ps.particle_count(), 300);
    // Read after the warm-up run, so allocations made while starting do not count.
    size_t before = test::allocation_count();
    for (int i = 0; i < 200; ++i) {
        ps.transform().set_position({float(i) * 0.1f, 0, 0});
        if (i % 50 == 0) ps.emit(40);
        // The stop lasts 50 frames, about 0.83 s, longer than the longest lifetime. The pool
        // therefore drains completely and is refilled inside the measured stretch.
        if (i == 100) ps.stop();
        if (i == 150) ps.play();
        frame();
    }
    EXPECT_EQ(test::allocation_count() - before, 0u);
    EXPECT_LE(ps.particle_count(), 300);
    EXPECT_EQ(ps.max_particles(), 300);
}

TEST_F(Particles, WorldParticlesStayBehindLocalOnesFollow) {
    ParticleSettings s;
    s.rate_over_time = 0;
    s.speed_min = s.speed_max = 0;
    s.lifetime_min = s.lifetime_max = 5;
    s.shape = EmitShape::point;
    ParticleSystem& world_ps = system(s);
    // The first system keeps its world space, because the helper takes the settings by value and
    // this edit reaches only the second.
    s.space = SimulationSpace::local;
    ParticleSystem& local_ps = system(s);
    world_ps.emit(3);
    local_ps.emit(3);
    // Both systems emitted at the origin with zero speed, so any difference in x comes from how
    // each space treats the later move.
    world_ps.transform().set_position({10, 0, 0});
    local_ps.transform().set_position({10, 0, 0});
    frame();
    for (Vec3 p : positions(world_ps)) EXPECT_NEAR(p.x, 0, 1e-4f);
    for (Vec3 p : positions(local_ps)) EXPECT_NEAR(p.x, 10, 1e-4f);
}

TEST_F(Particles, GravityPullsDownAndScaledTimeStopsEverything) {
    ParticleSettings s;
    s.rate_over_time = 0;
    s.speed_min = s.speed_max = 0;
    s.lifetime_min = s.lifetime_max = 5;
    s.gravity_modifier = 1;
    s.shape = EmitShape::point;
    ParticleSystem& ps = system(s);
    ps.emit(1);
    run(1.0f);
    float y = positions(ps)[0].y;
    // Half of 9.8 x 1 squared is 4.9. Stepping velocity and then position 60 times gives about
    // 4.98, which the tolerance admits.
    EXPECT_NEAR(y, -4.9f, 0.15f);

    engine.time().time_scale = 0;  // paused
    run(1.0f);
    EXPECT_FLOAT_EQ(positions(ps)[0].y, y);
    // The time scale is still zero here, so the further fall can only come from unscaled time.
    ps.settings().use_unscaled_time = true;  // menus that animate while paused
    run(0.5f);
    EXPECT_LT(positions(ps)[0].y, y);
}

TEST_F(Particles, ShapesPlaceAndAimNewParticles) {
    struct Case {
        const char* what;
        EmitShape shape;
        float angle, radius;
        Vec3 box;
    };
    const Case cases[] = {
        {"point", EmitShape::point, 0, 0, {}},
        {"cone", EmitShape::cone, 25, 0, {}},
        {"sphere", EmitShape::sphere, 0, 1, {}},
        {"box", EmitShape::box, 0, 0, {2, 1, 4}},
    };
    const float dt = 1.0f / 60.0f;
    for (const Case& c : cases) {
        ParticleSettings s;
        s.rate_over_time = 0;
        s.speed_min = s.speed_max = 6;  // 0.1 units in one frame
        s.lifetime_min = s.lifetime_max = 5;
        s.shape = c.shape;
        s.angle = c.angle;
        s.radius = c.radius;
        s.box_size = c.box;
        ParticleSystem& ps = system(s, 400, {0, 0, 0});
        ps.emit(400);
        frame(dt);
        float max_angle = 0;
        for (Vec3 p : positions(ps)) {
            switch (c.shape) {
                case EmitShape::point:
                    // Particles leave along +z, so one frame at speed 6 puts them at z = 0.1.
                    EXPECT_NEAR(length(p - Vec3{0, 0, 0.1f}), 0, 1e-3f) << c.what;
                    break;
                case EmitShape::cone:
                    // With radius 0 they start at the apex, so a position's angle from +z is its
                    // launch angle. The clamp keeps rounding from pushing the cosine past 1, where
                    // acos returns NaN.
                    max_angle = std::max(max_angle, std::acos(std::clamp(normalize(p).z, -1.0f, 1.0f)) * kRad2Deg);
                    break;
                case EmitShape::sphere:
                    // A start within radius 1 plus 0.1 of travel.
                    EXPECT_LE(length(p), 1.1f + 1e-3f) << c.what;
                    break;
                case EmitShape::box:
                    EXPECT_LE(std::fabs(p.x), 1.0f + 1e-3f) << c.what;
                    EXPECT_LE(std::fabs(p.y), 0.5f + 1e-3f) << c.what;
                    // Half the box depth of 4 plus 0.1 of travel; x and y get no such allowance
                    // because the motion is along z.
                    EXPECT_LE(std::fabs(p.z), 2.1f + 1e-3f) << c.what;
                    break;
            }
        }
        if (c.shape == EmitShape::cone) {
            EXPECT_LE(max_angle, 25.01f);
            EXPECT_GT(max_angle, 20.0f) << "the spread reaches the cone's edge";
        }
        ps.game_object().set_active(false);
        EXPECT_EQ(ps.particle_count(), 0) << "switched off, an effect vanishes";
    }
}

TEST_F(Particles, StartColourAndLifetimeFadeReachTheDevice) {
    ParticleSettings s;
    s.rate_over_time = 0;
    s.lifetime_min = s.lifetime_max = 1;
    s.end_color = {1, 1, 1, 0};
    s.end_size = 2;
    s.size_min = s.size_max = 0.5f;
    ParticleSystem& ps = system(s);
    ps.set_start_color(Color::hex(0xE8D29A));  // sand
    ps.emit(1);
    run(0.5f);
    ParticleBatch b;
    ASSERT_TRUE(ps.fill_batch(b));
    EXPECT_NEAR(b.particles[0].color.r, Color::hex(0xE8D29A).r, 1e-3f);
    EXPECT_NEAR(b.particles[0].color.a, 0.5f, 0.02f);
    // The end size is a factor on the start size: halfway through life it is 1.5, and 0.5 x 1.5 =
    // 0.75. Alpha fades from 1 to 0 in the same way and reads 0.5.
    EXPECT_NEAR(b.particles[0].size, 0.75f, 0.02f);
    EXPECT_EQ(null->particle_count(), 1);
}

TEST_F(Particles, PlayAndStopReachChildSystems) {
    ParticleSettings s;
    s.play_on_awake = false;
    ParticleSystem& parent = system(s);
    ParticleSystem& child = system(s);
    // Parenting the transforms is what makes one system the other's child. Neither plays on its
    // own, so the child's state can only come from the parent's calls.
    child.transform().set_parent(&parent.transform());
    parent.play();
    EXPECT_TRUE(child.is_playing());
    parent.stop();
    EXPECT_FALSE(child.is_playing());
    // Passing false limits the call to the parent itself.
    parent.play(false);
    EXPECT_FALSE(child.is_playing());
}

}  // namespace
}  // namespace qv
