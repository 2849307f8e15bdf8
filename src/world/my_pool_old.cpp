// MyPoolOld. Every list is scanned from the start; growth appends.
#include "world/my_pool_old.h"

#include "world/my_pool_new.h"

namespace qv {

// Keeps one list of copies for each single template, filled by awake() and served through get(),
// so a scan needs none of the block arithmetic MyPoolNew uses. A copy stays in its list while in
// use and is free again once switched off. Cars are not copied: GetRandomCar() picks from the list
// as it was given. The two Give methods bypass the lists altogether.
void MyPoolOld::visit_refs(RefVisitor& v) {
    v(Land_100);
    v(Land_50);
    v(LAND_50_Double);
    v(LAND_50_TRAIN);
    v(LAND_50_BrokenTrain);
    v(LAND_50_Broken);
    v(brokenCar);
    v(chicken);
    v(cars);
    v(physicsObjects);
    v(pooled_Land_100);
    v(pooled_Land_50);
    v(pooled_Land_50_Double);
    v(pooled_Land_50_Train);
    v(pooled_LAND_50_BrokenTrain);
    v(pooled_LAND_50_Broken);
    v(pooledChicken);
    v(pooledBrokenCar);
    v(player);
}

namespace {
void fill(std::vector<Ref<GameObject>>& list, const Ref<GameObject>& tmpl, int amount) {
    // Cleared before the template check, so an unset template leaves an empty list and its getter
    // returns null.
    list.clear();
    if (!tmpl) return;
    // An amount of 4 reserves 12 places, leaving room for 8 grown copies; a negative amount
    // reserves 8 and makes none.
    list.reserve(size_t(amount > 0 ? amount : 0) + 8);
    for (int i = 0; i < amount; ++i) list.emplace_back(&pool::make_pooled_copy(*tmpl));
}
}  // namespace

void MyPoolOld::awake() {
    poolOld = this;
    player = world().find_with_tag("Player");
    fill(pooled_Land_100, Land_100, landPoolAmount);
    fill(pooled_Land_50, Land_50, landPoolAmount);
    fill(pooled_Land_50_Double, LAND_50_Double, landPoolAmount);
    fill(pooled_Land_50_Train, LAND_50_TRAIN, landPoolAmount);
    fill(pooled_LAND_50_BrokenTrain, LAND_50_BrokenTrain, landPoolAmount);
    fill(pooled_LAND_50_Broken, LAND_50_Broken, landPoolAmount);
    fill(pooledChicken, chicken, animalPoolAmount);
    fill(pooledBrokenCar, brokenCar, obsPoolAmount);
    scheduler().invoke_repeating(this, &MyPoolOld::DisablePhyzixObjects, "DisablePhyzixObjects",
                                 1.0f, 1.0f);
}

void MyPoolOld::on_destroy() {
    if (poolOld == this) poolOld = nullptr;
}

GameObject* MyPoolOld::get(const Ref<GameObject>& tmpl, std::vector<Ref<GameObject>>& pooled) {
    if (GameObject* o = pool::first_free(pooled)) return o;
    // Reached only when every copy is in use: with four active, canGrow decides between a fifth
    // and null.
    if (!canGrow || !tmpl) return nullptr;
    GameObject& grown = world().instantiate(*tmpl);
    // Listed while already active, so the next scan skips it until it is switched off.
    pooled.emplace_back(&grown);
    return &grown;
}

GameObject* MyPoolOld::Get_Land_100() { return get(Land_100, pooled_Land_100); }
GameObject* MyPoolOld::Get_Land_50() { return get(Land_50, pooled_Land_50); }
GameObject* MyPoolOld::Get_Land_50_Double() { return get(LAND_50_Double, pooled_Land_50_Double); }
GameObject* MyPoolOld::Get_Land_50_Train() { return get(LAND_50_TRAIN, pooled_Land_50_Train); }
GameObject* MyPoolOld::Get_Land_50_BrokenTr() {
    return get(LAND_50_BrokenTrain, pooled_LAND_50_BrokenTrain);
}
GameObject* MyPoolOld::Get_Land_50_Broken() { return get(LAND_50_Broken, pooled_LAND_50_Broken); }
GameObject* MyPoolOld::GetChicken() { return get(chicken, pooledChicken); }
GameObject* MyPoolOld::GetObstacle() { return get(brokenCar, pooledBrokenCar); }

GameObject* MyPoolOld::GetRandomCar() {
    GameObject* c = pool::first_free(cars);
    if (c) c->set_active(true);
    return c;
}

// Nothing is drawn, as there is one template. canGrow is not consulted, and pooled_count() does
// not include the copy.
GameObject* MyPoolOld::GiveRandomAnimal() { return chicken ? &world().instantiate(*chicken) : nullptr; }
GameObject* MyPoolOld::GiveRandomObstacle() {
    return brokenCar ? &world().instantiate(*brokenCar) : nullptr;
}

void MyPoolOld::DisablePhyzixObjects() { pool::hide_passed(physicsObjects, player.get()); }

// Counts busy and free copies alike, grown ones included, but not cars. With all eight templates
// set and amounts of 4 it starts at 32.
size_t MyPoolOld::pooled_count() const {
    return pooled_Land_100.size() + pooled_Land_50.size() + pooled_Land_50_Double.size() +
           pooled_Land_50_Train.size() + pooled_LAND_50_BrokenTrain.size() +
           pooled_LAND_50_Broken.size() + pooledChicken.size() + pooledBrokenCar.size();
}

}  // namespace qv
