// Land streaming: the starting row, the kind draw and its boundaries, the spacing set by
// the first land of each pair, and where coin rows and power boxes stand.
#include <cmath>
#include <map>
#include <set>

#include "world/land_manager.h"
#include "world_test_fixture.h"

namespace qv {
namespace {

class Lands : public test::WorldTest {
protected:
    // Big, mid and small lands 36, 24 and 12 long; two templates per kind.
    void make_stage(bool grow = true, int amount = 4) {
        const char* names[] = {"Big0", "Big1", "Mid0", "Mid1", "Small0", "Small1"};
        for (const char* n : names) templates[n] = &make_template(n);
        coin = &make_template("Coin");
        box = &make_template("Box");
        pool = &make_pool([&](MyPoolNew& p) {
            p.canGrow = grow;
            p.landPoolAmount = amount;
            p.Lands_Big = {templates["Big0"], templates["Big1"]};
            p.Lands_Mid = {templates["Mid0"], templates["Mid1"]};
            p.Lands_Small = {templates["Small0"], templates["Small1"]};
            p.land_Big_Diff = 36;
            p.land_Mid_Diff = 24;
            p.land_Small_Diff = 12;
            p.coin = coin;
            p.powerBox = box;
        });
    }
    LandManager& make_manager(int lands, float big, float mid, float first = 0) {
        w.begin_batch();
        LandManager& m = w.create("LandManager").add_component<LandManager>();
        m.landsAtStart = lands;
        m.bigPerc = big;
        m.midPerc = mid;
        m.firstSpawnPos = first;
        w.end_batch();
        return m;
    }
    // Active lands, nearest first, with their kind letter (B, M, S).
    std::vector<std::pair<float, char>> laid() const {
        std::vector<std::pair<float, char>> out;
        for (auto list : {pool->pooled_lands_big(), pool->pooled_lands_mid(), pool->pooled_lands_small()})
            for (const auto& r : list)
                if (r->active_in_hierarchy()) out.push_back({r->transform().position().z, r->name()[0]});
        std::sort(out.begin(), out.end());
        return out;
    }
    void clear_pickups() {
        for (auto list : {pool->pooled_coins(), pool->pooled_powers()})
            for (const auto& r : list) r->set_active(false);
    }

    std::map<std::string, GameObject*> templates;
    GameObject *coin = nullptr, *box = nullptr;
    MyPoolNew* pool = nullptr;
};

TEST_F(Lands, NoStartingLandsMeansNoneEver) {
    for (int n : {0, -3}) {
        SCOPED_TRACE(n);
        make_stage();
        LandManager& m = make_manager(n, 30, 70, 5);
        run(2.0f);
        EXPECT_TRUE(laid().empty());
        EXPECT_EQ(m.current_spawn_pos(), 5.0f);
        EXPECT_EQ(active_count(pool->pooled_coins()), 0);
        w.destroy(m.game_object());
        w.destroy(pool->game_object());
        frame();
    }
}

// The draw r is compared as "threshold > r", both thresholds counted from 0.
TEST_F(Lands, KindDrawAtItsBoundaries) {
    using Pick = float (*)(float r);
    struct Case {
        Pick big, mid;  // thresholds made from the coming draw r
        char kind;
        const char* why;
    };
    const Case cases[] = {
        {[](float r) { return r; }, [](float) { return 0.0f; }, 'S', "bigPerc equal to the draw is not big"},
        {[](float r) { return r; }, [](float r) { return r; }, 'S', "midPerc equal to the draw is not mid"},
        {[](float r) { return r; }, [](float r) { return r + 1; }, 'M', "midPerc just above the draw"},
        {[](float r) { return r + 0.5f; }, [](float) { return 0.0f; }, 'B', "compared in floating point"},
        {[](float r) { return r + 1; }, [](float r) { return r + 50; }, 'B', "big is tested first"},
        {[](float r) { return r - 0.5f; }, [](float r) { return r + 0.25f; }, 'M', "just below bigPerc"},
        // bigPerc + midPerc is above the draw, midPerc alone is not: counted from 0.
        {[](float r) { return r - 0.5f; }, [](float r) { return r - 0.25f; }, 'S', "midPerc counts from 0"},
    };
    for (uint64_t seed : {11u, 12u, 13u, 14u})
        for (const Case& c : cases) {
            make_stage();
            engine.random().reseed(seed);
            Random pk = peek();
            float r = float(pk.range(0, 100));
            SCOPED_TRACE(testing::Message() << c.why << ", r = " << r);
            LandManager& m = make_manager(1, c.big(r), c.mid(r));
            frame();
            auto l = laid();
            ASSERT_EQ(l.size(), 1u);
            EXPECT_EQ(l[0].second, c.kind);
            w.destroy(m.game_object());
            w.destroy(pool->game_object());
            frame();
        }
}

TEST_F(Lands, ThresholdsOutsideTheDrawRangeFixTheKind) {
    struct Case {
        float big, mid;
        const char* kinds;  // the kinds that may appear
    };
    const Case cases[] = {{100, 0, "B"}, {250, 250, "B"}, {0, 0, "S"}, {-5, -5, "S"},
                          {60, 40, "BS"}, {50, 50, "BS"}, {0, 100, "M"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.big << " " << c.mid);
        make_stage();
        LandManager& m = make_manager(60, c.big, c.mid);
        frame();
        std::string seen;
        for (auto& [z, k] : laid())
            if (seen.find(k) == std::string::npos) seen += k;
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, c.kinds);
        w.destroy(m.game_object());
        w.destroy(pool->game_object());
        frame();
    }
}

// The gap between two lands is the spacing of the first of them.
TEST_F(Lands, SpacingIsSetByTheFirstLandOfEachPair) {
    make_stage();
    LandManager& m = make_manager(40, 30, 70, 7.5f);
    frame();
    auto l = laid();
    ASSERT_EQ(l.size(), 40u);
    EXPECT_EQ(l[0].first, 7.5f);
    std::map<char, float> diff{{'B', 36}, {'M', 24}, {'S', 12}};
    std::map<char, int> count;
    for (size_t i = 0; i + 1 < l.size(); ++i) {
        EXPECT_FLOAT_EQ(l[i + 1].first - l[i].first, diff[l[i].second]) << "land " << i;
        ++count[l[i].second];
    }
    EXPECT_FLOAT_EQ(m.current_spawn_pos(), l.back().first + diff[l.back().second]);
    EXPECT_GT(count['B'], 0);
    EXPECT_GT(count['M'], 0);
    EXPECT_GT(count['S'], 0);
    // Every land stands at x = 0, y = 0.
    for (const auto& r : pool->pooled_lands_mid())
        if (r->active_in_hierarchy()) {
            EXPECT_EQ(r->transform().position().x, 0);
            EXPECT_EQ(r->transform().position().y, 0);
        }
}

// Coins: 2 to 7 in a row one unit apart, 6 to 21 units into the land, 0.8 above it,
// the row 2, 1, 0 or -1 across and each coin shifted by up to 0.7.
TEST_F(Lands, CoinRowsStandSixToTwentyOneUnitsIntoTheLand) {
    make_stage();
    LandManager& m = make_manager(0, 0, 0);
    frame();
    const Vec3 land{0, 2, 100};
    float min_in = 1e9f, max_in = -1e9f;
    std::set<int> lengths;
    for (int k = 0; k < 400; ++k) {
        m.SpawnCoins(land);
        std::vector<Vec3> row;
        for (const auto& r : pool->pooled_coins())
            if (r->active_in_hierarchy()) row.push_back(r->transform().position());
        ASSERT_GE(row.size(), 2u);
        ASSERT_LE(row.size(), 7u);
        lengths.insert(int(row.size()));
        std::sort(row.begin(), row.end(), [](Vec3 a, Vec3 b) { return a.z < b.z; });
        for (size_t i = 0; i < row.size(); ++i) {
            float in = row[i].z - land.z;
            EXPECT_GE(in, 6.0f);
            EXPECT_LE(in, 21.0f);
            min_in = std::min(min_in, in);
            max_in = std::max(max_in, in);
            EXPECT_FLOAT_EQ(row[i].y, land.y + 0.8f);
            if (i) {
                EXPECT_FLOAT_EQ(row[i].z - row[i - 1].z, 1.0f);
            }
            EXPECT_LE(row[i].x, 2.7f);
            EXPECT_GE(row[i].x, -1.7f);
            EXPECT_EQ(row[i].z, std::round(row[i].z)) << "whole units along z";
        }
        clear_pickups();
    }
    EXPECT_EQ(min_in, 6.0f);
    EXPECT_EQ(max_in, 21.0f);
    EXPECT_EQ(lengths, (std::set<int>{2, 3, 4, 5, 6, 7}));
}

// Power boxes: none or exactly three, at -2, 0 and 2 across, 0.1 above the land.
TEST_F(Lands, PowerBoxesComeInThreesAtMinusTwoZeroTwo) {
    make_stage(false);
    LandManager& m = make_manager(0, 0, 0);
    frame();
    const Vec3 land{0.5f, 1, 40};
    int with_boxes = 0;
    const int tries = 1000;
    for (int k = 0; k < tries; ++k) {
        m.SpawnPower(land);
        std::vector<float> xs;
        for (const auto& r : pool->pooled_powers())
            if (r->active_in_hierarchy()) {
                Vec3 p = r->transform().position();
                xs.push_back(p.x - land.x);
                EXPECT_FLOAT_EQ(p.y, land.y + 0.1f);
                EXPECT_FLOAT_EQ(p.z, land.z);
            }
        if (xs.empty()) continue;
        ++with_boxes;
        std::sort(xs.begin(), xs.end());
        ASSERT_EQ(xs.size(), 3u);
        EXPECT_FLOAT_EQ(xs[0], -2);
        EXPECT_FLOAT_EQ(xs[1], 0);
        EXPECT_FLOAT_EQ(xs[2], 2);
        clear_pickups();
    }
    // One land in five: 200 expected, a wide band against a broken threshold.
    EXPECT_GT(with_boxes, 150);
    EXPECT_LT(with_boxes, 250);
}

// Laying order on a new land: place, activate, coins, then boxes; the land is active
// before its coins are taken.
TEST_F(Lands, EveryLaidLandGetsACoinRow) {
    make_stage();
    make_manager(6, 30, 70);
    frame();
    auto l = laid();
    ASSERT_EQ(l.size(), 6u);
    for (auto& [z, k] : l) {
        int on_land = 0;
        for (const auto& r : pool->pooled_coins()) {
            float in = r->transform().position().z - z;
            if (r->active_in_hierarchy() && in >= 6 && in <= 21 &&
                std::fabs(r->transform().position().y - 0.8f) < 1e-4f)
                ++on_land;
        }
        EXPECT_GE(on_land, 2) << "land at " << z;
    }
}

}  // namespace
}  // namespace qv
