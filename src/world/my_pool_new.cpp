// MyPoolNew. Lists are scanned in order; growth is the only allocation after scene load.
#include "world/my_pool_new.h"

#include <algorithm>

namespace qv {

namespace pool {

// Hands out ready-made copies by scanning lists for the first entry not active in the scene. No
// free list is kept: switching a copy off is what returns it, and a caller must activate a land,
// pickup or obstacle before asking again or it gets the same one. awake() fills the lists, so it
// has to run before the getters. Coins and power boxes also go into physicsObjects, which a
// repeating call sweeps to switch off what the player has passed, making it free again.
GameObject* first_free(std::span<const Ref<GameObject>> list, size_t from) {
    for (size_t i = from; i < list.size(); ++i) {
        GameObject* o = list[i].get();
        // Reads the state through the parents, so a copy under a switched-off parent counts as
        // free too.
        if (o && !o->active_in_hierarchy()) return o;
    }
    return nullptr;
}

GameObject& make_pooled_copy(const GameObject& tmpl) {
    GameObject& c = world().instantiate(tmpl);
    c.set_active(false);
    return c;
}

void hide_passed(std::span<const Ref<GameObject>> list, const GameObject* player) {
    if (!player) return;
    float pz = player->transform().position().z;
    for (const Ref<GameObject>& r : list) {
        GameObject* o = r.get();
        // Strictly more than 10: with the player at z 100, an object at 90 stays and one at 89 is
        // hidden.
        if (o && o->active_in_hierarchy() && pz - o->transform().position().z > 10.0f)
            o->set_active(false);
    }
}

GameObject* run_player() {
    if (MyPoolNew* p = MyPoolNew::poolNew)
        if (GameObject* pl = p->player_object()) return pl;
    return world().find_with_tag("Player");
}

}  // namespace pool

namespace {
// Headroom so growth and the spawners' props do not reallocate the list mid-run.
constexpr size_t kPhysicsListReserve = 1024;
}  // namespace

void MyPoolNew::visit_refs(RefVisitor& v) {
    v(Lands_Big);
    v(Lands_Mid);
    v(Lands_Small);
    v(obstacles);
    v(coin);
    v(powerBox);
    v(cars);
    v(missile);
    v(physicsObjects);
    v(pooled_Lands_Big);
    v(pooled_Lands_Mid);
    v(pooled_Lands_Small);
    v(pooledCoins);
    v(pooledPowers);
    v(player);
}

void MyPoolNew::awake() {
    poolNew = this;
    player = world().find_with_tag("Player");
    // Reserved but not cleared, unlike the pooled lists, so entries already present stay under the
    // distance rule.
    physicsObjects.reserve(kPhysicsListReserve);

    struct Kind {
        const std::vector<Ref<GameObject>>& templates;
        std::vector<Ref<GameObject>>& pooled;
    };
    Kind kinds[] = {{Lands_Big, pooled_Lands_Big}, {Lands_Mid, pooled_Lands_Mid},
                    {Lands_Small, pooled_Lands_Small}};
    for (Kind& k : kinds) {
        k.pooled.clear();
        // Three templates at an amount of 4 reserve 12 + 16 = 28 places. The max keeps a negative
        // amount from becoming a huge size_t.
        k.pooled.reserve(k.templates.size() * size_t(std::max(landPoolAmount, 0)) + 16);
        // Copies of one template lie together, in template order, because get_land() works out
        // where to start from that layout.
        for (const Ref<GameObject>& t : k.templates)
            for (int i = 0; i < landPoolAmount; ++i)
                if (t) k.pooled.emplace_back(&pool::make_pooled_copy(*t));
    }

    pooledCoins.clear();
    pooledCoins.reserve(32);
    if (coin)
        for (int i = 0; i < 16; ++i) {
            GameObject& c = pool::make_pooled_copy(*coin);
            pooledCoins.emplace_back(&c);
            physicsObjects.emplace_back(&c);
        }
    pooledPowers.clear();
    pooledPowers.reserve(8);
    if (powerBox)
        for (int i = 0; i < 3; ++i) {
            GameObject& c = pool::make_pooled_copy(*powerBox);
            pooledPowers.emplace_back(&c);
            physicsObjects.emplace_back(&c);
        }

    scheduler().invoke_repeating(this, &MyPoolNew::DisablePhyzixObjects, "DisablePhyzixObjects",
                                 1.0f, 1.0f);
    Switch2Cars();
}

void MyPoolNew::on_destroy() {
    // Clears the pointer only if it is still this pool's, so one that took over since stays
    // reachable.
    if (poolNew == this) poolNew = nullptr;
}

// [SECTION] Lands

GameObject* MyPoolNew::get_land(const std::vector<Ref<GameObject>>& templates,
                                std::vector<Ref<GameObject>>& pooled) {
    if (templates.empty()) return nullptr;
    int t = rng().range(0, int(templates.size()));
    // Block starts are t × amount as made; growth shifts later blocks one place on and
    // nothing recomputes them, so a later scan may start one copy early. That is intended.
    size_t start = size_t(t) * size_t(std::max(landPoolAmount, 0));
    // Scans from the drawn block to the list's end without wrapping. With three templates at 4
    // copies, t = 1 looks at entries 4 to 11: a busy block yields a later template's copy, while 0
    // to 3 are not tried.
    if (GameObject* o = pool::first_free(pooled, std::min(start, pooled.size()))) return o;
    if (!canGrow || !templates[size_t(t)]) return nullptr;
    GameObject& grown = world().instantiate(*templates[size_t(t)]);
    // Goes in at the block's start, so with start 4 the old entry 4 becomes 5.
    pooled.insert(pooled.begin() + std::ptrdiff_t(std::min(start, pooled.size())), Ref<GameObject>(&grown));
    return &grown;
}

GameObject* MyPoolNew::Get_Land_Big() { return get_land(Lands_Big, pooled_Lands_Big); }
GameObject* MyPoolNew::Get_Land_Mid() { return get_land(Lands_Mid, pooled_Lands_Mid); }
GameObject* MyPoolNew::Get_Land_Small() { return get_land(Lands_Small, pooled_Lands_Small); }

// [SECTION] Pickups

GameObject* MyPoolNew::get_pickup(const Ref<GameObject>& tmpl, std::vector<Ref<GameObject>>& pooled) {
    if (GameObject* o = pool::first_free(pooled)) return o;
    if (!canGrow || !tmpl) return nullptr;
    GameObject& grown = world().instantiate(*tmpl);
    pooled.emplace_back(&grown);
    // A grown pickup must join this list as well, or the distance rule would not hide it and bring
    // it back.
    physicsObjects.emplace_back(&grown);
    return &grown;
}

GameObject* MyPoolNew::GetCoin() { return get_pickup(coin, pooledCoins); }
GameObject* MyPoolNew::GetPower() { return get_pickup(powerBox, pooledPowers); }

// [SECTION] Obstacles and cars

GameObject* MyPoolNew::GetObstacle() {
    // Only the first five entries are ever handed out.
    size_t n = std::min<size_t>(obstacles.size(), 5);
    return pool::first_free(std::span<const Ref<GameObject>>(obstacles.data(), n));
}

GameObject* MyPoolNew::GetRandomCar() {
    GameObject* c = pool::first_free(cars);
    // Switched on here so that the next call cannot pick the same car.
    if (c) c->set_active(true);
    return c;
}

void MyPoolNew::Switch2Cars() {
    // The draws start at entry 2; a shorter list is broken scene data and is left alone.
    if (cars.size() < 3) return;
    // Overwrites the first two entries rather than swapping them; this is the only random part of
    // the car order. With 8 cars j is 2 to 7, and both draws may hit the same car. The scan reads
    // the car's own state, so one listed twice is still not handed out while active.
    for (size_t k = 0; k < 2; ++k) {
        int j = rng().range(2, int(cars.size()));
        cars[k] = cars[size_t(j)];
    }
}

void MyPoolNew::DisablePhyzixObjects() { pool::hide_passed(physicsObjects, player.get()); }

}  // namespace qv
