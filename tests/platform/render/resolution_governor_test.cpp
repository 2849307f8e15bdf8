// Dynamic resolution's choice of scale, fed frame times from a fill-bound cost model
// (a fixed part plus a part that goes with the pixel count): it must reach a scale that
// holds the budget, settle there instead of swinging, ignore hitches, and climb back.
#include <gtest/gtest.h>

#include "platform/render/resolution_governor.h"

namespace qv {
namespace {

constexpr double kBudget = 1.0 / 60;

// Seconds a frame takes at `scale` on a device where full size costs `full` of which
// `fixed` does not shrink with the pixels.
double cost(double fixed, double full, float scale) { return fixed + (full - fixed) * scale * scale; }

struct Outcome {
    float scale;
    int changes;  // over the last half of the run
};

Outcome run(ResolutionGovernor& g, double fixed, double full, int frames) {
    int changes = 0;
    float last = g.scale();
    for (int i = 0; i < frames; ++i) {
        float s = g.update(cost(fixed, full, g.scale()), kBudget);
        if (i >= frames / 2 && s != last) ++changes;
        last = s;
    }
    return {last, changes};
}

TEST(ResolutionGovernor, SettlesOnAScaleThatHoldsTheBudget) {
    struct Case {
        const char* what;
        double fixed, full;  // milliseconds
        float lowest_expected, highest_expected;
    };
    const Case cases[] = {
        {"fast enough at full size", 4, 10, 1.0f, 1.0f},
        {"a little slow", 4, 19, 0.8f, 0.95f},
        {"twice too slow", 4, 34, 0.6f, 0.75f},
        {"hopeless: the floor", 12, 60, 0.6f, 0.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResolutionGovernor g;
        Outcome o = run(g, c.fixed * 1e-3, c.full * 1e-3, 1200);
        EXPECT_GE(o.scale, c.lowest_expected);
        EXPECT_LE(o.scale, c.highest_expected);
        EXPECT_EQ(o.changes, 0) << "settled, not swinging";
        if (o.scale > g.lowest()) {
            EXPECT_LE(cost(c.fixed, c.full, o.scale), 16.7) << "holds the budget where it can";
        }
    }
}

TEST(ResolutionGovernor, QuickDownSlowUpAndHitchesIgnored) {
    ResolutionGovernor g;
    // A slow stretch: down within a few frames.
    int frames = 0;
    while (g.scale() == 1.0f && frames < 100) {
        g.update(cost(0.004, 0.034, g.scale()), kBudget);
        ++frames;
    }
    EXPECT_LE(frames, 6);
    run(g, 0.004, 0.034, 300);
    float slow = g.scale();
    // One long frame (a scene load) changes nothing.
    g.update(0.5, kBudget);
    for (int i = 0; i < 5; ++i) g.update(cost(0.004, 0.034, g.scale()), kBudget);
    EXPECT_EQ(g.scale(), slow);
    // The load gone, it climbs back to full size, a step at a time.
    float prev = g.scale();
    for (int i = 0; i < 2000 && g.scale() < 1.0f; ++i) {
        g.update(cost(0.003, 0.009, g.scale()), kBudget);
        EXPECT_LE(g.scale() - prev, ResolutionGovernor::kStep + 1e-4f);
        prev = g.scale();
    }
    EXPECT_EQ(g.scale(), 1.0f);
}

TEST(ResolutionGovernor, RangeIsKept) {
    ResolutionGovernor g;
    g.set_range(0.75f, 1.0f);
    EXPECT_FLOAT_EQ(run(g, 0.02, 0.08, 600).scale, 0.75f);
    g.set_range(0.5f, 0.5f);
    EXPECT_FLOAT_EQ(g.scale(), 0.5f);
    EXPECT_FLOAT_EQ(run(g, 0.001, 0.002, 600).scale, 0.5f) << "fixed when the range is one value";
}

}  // namespace
}  // namespace qv
