// MyPoolNew: the run's world pool. Makes every land, coin and power-box copy at scene
// load and hands them out in list order; never destroys one. Returned = deactivated.
#pragma once

#include <span>
#include <vector>

#include "platform/core/engine.h"

namespace qv {

class MyPoolNew : public Behaviour {
public:
    bool traffic = true;
    static inline MyPoolNew* poolNew = nullptr;
    bool canGrow = false;
    std::vector<Ref<GameObject>> Lands_Big, Lands_Mid, Lands_Small;
    float land_Big_Diff = 0, land_Mid_Diff = 0, land_Small_Diff = 0;
    int landPoolAmount = 4;
    std::vector<Ref<GameObject>> obstacles;
    Ref<GameObject> coin;
    Ref<GameObject> powerBox;
    std::vector<Ref<GameObject>> cars;
    Ref<GameObject> missile;
    std::vector<Ref<GameObject>> physicsObjects;

    void awake() override;
    void on_destroy() override;
    void visit_refs(RefVisitor& v) override;

    // Each returns a free copy (inactive) or a grown one (active), or null.
    GameObject* Get_Land_Big();
    GameObject* Get_Land_Mid();
    GameObject* Get_Land_Small();
    GameObject* GetCoin();
    GameObject* GetPower();
    GameObject* GetObstacle();
    // Activates what it returns.
    GameObject* GetRandomCar();

    void Switch2Cars();
    void DisablePhyzixObjects();

    // Read-only views for tests, dumps and the soak.
    std::span<const Ref<GameObject>> pooled_lands_big() const { return pooled_Lands_Big; }
    std::span<const Ref<GameObject>> pooled_lands_mid() const { return pooled_Lands_Mid; }
    std::span<const Ref<GameObject>> pooled_lands_small() const { return pooled_Lands_Small; }
    std::span<const Ref<GameObject>> pooled_coins() const { return pooledCoins; }
    std::span<const Ref<GameObject>> pooled_powers() const { return pooledPowers; }
    GameObject* player_object() const { return player.get(); }

private:
    GameObject* get_land(const std::vector<Ref<GameObject>>& templates,
                         std::vector<Ref<GameObject>>& pooled);
    GameObject* get_pickup(const Ref<GameObject>& tmpl, std::vector<Ref<GameObject>>& pooled);

    std::vector<Ref<GameObject>> pooled_Lands_Big, pooled_Lands_Mid, pooled_Lands_Small;
    std::vector<Ref<GameObject>> pooledCoins;
    std::vector<Ref<GameObject>> pooledPowers;
    Ref<GameObject> player;
};

// Shared by both pools: list scans and the once-a-second distance rule.
namespace pool {

// First entry from `from` on that is not active in the scene, or null.
GameObject* first_free(std::span<const Ref<GameObject>> list, size_t from = 0);
// A copy of an active template, switched off at once (its enable and disable steps ran).
GameObject& make_pooled_copy(const GameObject& tmpl);
// Hides every active object more than 10 units behind the player along z.
void hide_passed(std::span<const Ref<GameObject>> list, const GameObject* player);
// The run's car root: the pool's if it has found one, else a search (setup only).
GameObject* run_player();

}  // namespace pool

}  // namespace qv
